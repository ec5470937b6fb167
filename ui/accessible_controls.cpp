#include "ui/accessible_controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QVariant>

#include "ui/desktop_places.h"
#include "ui/screen_reader_events.h"
#include "ui/spin_button.h"
#include "ui/text_spans.h"

namespace sonavel {
namespace {

// A field's text as a screen reader reads it: by character, word, sentence
// or line at any offset (the end included), in one run of attributes over
// the whole text, each character where it shows.
class AccessibleField : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  explicit AccessibleField(QLineEdit* field)
      : QAccessibleWidget(field, QAccessible::EditableText) {}

  QLineEdit* Field() const { return static_cast<QLineEdit*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return Field()->text();
    return QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value && !Field()->isReadOnly()) Field()->setText(text);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !Field()->isReadOnly();
    s.readOnly = Field()->isReadOnly();
    s.selectableText = true;
    return s;
  }

  QString text(int start, int end) const override {
    const QString all = Field()->text();
    if (end < 0) end = static_cast<int>(all.size());
    if (start < 0 || start > end || end > all.size()) return {};
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(Field()->text().size()); }

  QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                       int* end) const override {
    return Answer(SpanAt(Field()->text(), type, offset), start, end);
  }
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                           int* end) const override {
    return Answer(SpanBefore(Field()->text(), type, offset), start, end);
  }
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* start,
                          int* end) const override {
    return Answer(SpanAfter(Field()->text(), type, offset), start, end);
  }

  // No attributes, in one run from the start to the end.
  QString attributes(int /*offset*/, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  int cursorPosition() const override { return Field()->cursorPosition(); }
  void setCursorPosition(int position) override { Field()->setCursorPosition(position); }
  int selectionCount() const override { return Field()->hasSelectedText() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !Field()->hasSelectedText()) return;
    *start = Field()->selectionStart();
    *end = Field()->selectionEnd();
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) Field()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index == 0) Field()->setSelection(start, end - start);
  }
  void scrollToSubstring(int start, int /*end*/) override { Field()->setCursorPosition(start); }

  // Each character where it shows: after the caret, which the field places,
  // by the widths of the characters between them. The caret stands in the
  // middle of the rectangle the field gives for it, which reaches beyond it
  // on both sides.
  QRect characterRect(int offset) const override {
    const QString all = Field()->displayText();
    if (offset < 0 || offset >= all.size()) return {};
    const QFontMetrics metrics = Field()->fontMetrics();
    const QRect caret = Field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const int caretAt = Field()->cursorPosition();
    const int left = caret.x() + caret.width() / 2 + metrics.horizontalAdvance(all.left(offset)) -
                     metrics.horizontalAdvance(all.left(caretAt));
    const QRect local(left, caret.top(), metrics.horizontalAdvance(all.mid(offset, 1)),
                      caret.height());
    return QRect(Field()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = Field()->mapFromGlobal(point);
    if (!Field()->rect().contains(local)) return -1;
    return Field()->cursorPositionAt(local);
  }

  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    if (Field()->isReadOnly()) return;
    QString all = Field()->text();
    if (start < 0 || start > end || end > all.size()) return;
    Field()->setText(all.replace(start, end - start, text));
  }

 private:
  QString Answer(TextSpan span, int* start, int* end) const {
    *start = span.start;
    *end = span.end;
    return Field()->text().mid(span.start, span.end - span.start);
  }
};

// A list that cannot be typed into, named by its accessible name (by the
// entry shown when it has none). The entry shown is its value, and its text
// too: the bridge to the desktop carries a text, where it carries no value
// that is not a number.
class AccessibleList : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && !List()->accessibleName().isEmpty())
      return List()->accessibleName();
    if (t == QAccessible::Name) return List()->currentText();
    if (t == QAccessible::Value) return List()->currentText();
    return QAccessibleWidget::text(t);
  }

  // The one child is the list of entries that drops down.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(List()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr && child->object() == List()->view() ? 0 : -1;
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = List()->view()->isVisible();
    s.collapsed = !s.expanded;
    s.readOnly = true;
    return s;
  }

  QStringList actionNames() const override {
    return {showMenuAction(), pressAction(), setFocusAction()};
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction()) {
      if (List()->view()->isVisible())
        List()->hidePopup();
      else
        List()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }

  // The text: the entry shown, read-only, with no caret or selection of its own.
  QString text(int start, int end) const override {
    const QString shown = List()->currentText();
    if (start < 0 || end > shown.size() || start > end) return {};
    return shown.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(List()->currentText().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int /*offset*/, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }
};

// Keeps the selection of a list's drop-down on the entry shown, closed or
// open, so that entry is its selected child.
class CurrentEntryFollower : public QObject {
 public:
  explicit CurrentEntryFollower(QComboBox* list) : QObject(list), list_(list) {
    connect(list, &QComboBox::currentIndexChanged, this, &CurrentEntryFollower::Follow);
    // A list filled with its signals blocked changes its entry shown unheard:
    // the selection follows once the filling is done.
    const auto later = [this] {
      QMetaObject::invokeMethod(this, &CurrentEntryFollower::Follow, Qt::QueuedConnection);
    };
    QAbstractItemModel* model = list->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, later);
    connect(model, &QAbstractItemModel::rowsRemoved, this, later);
    connect(model, &QAbstractItemModel::modelReset, this, later);
    connect(model, &QAbstractItemModel::layoutChanged, this, later);
    // Leaving the open list without a choice leaves it selected elsewhere.
    list->view()->parentWidget()->installEventFilter(this);
    Follow();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide) Follow();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Follow() {
    QItemSelectionModel* selection = list_->view()->selectionModel();
    const QModelIndex shown =
        list_->model()->index(list_->currentIndex(), list_->modelColumn(), list_->rootModelIndex());
    if (!shown.isValid()) {
      selection->clear();
      return;
    }
    // Selected, not made current: the current entry of a closed list would
    // claim the focus.
    if (!selection->isSelected(shown) || selection->selectedIndexes().size() != 1)
      selection->select(shown, QItemSelectionModel::ClearAndSelect);
  }

  QComboBox* list_;
};

class AccessibleSpinButton : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit AccessibleSpinButton(SpinButton* spin) : QAccessibleWidget(spin, QAccessible::SpinBox) {}

  SpinButton* Spin() const { return static_cast<SpinButton*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(Spin()->Value());
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override { return Spin()->Value(); }
  void setCurrentValue(const QVariant& value) override { Spin()->SetValue(value.toInt()); }
  QVariant maximumValue() const override { return Spin()->Max(); }
  QVariant minimumValue() const override { return Spin()->Min(); }
  QVariant minimumStepSize() const override { return Spin()->Increment(); }
};

QAccessibleInterface* Interface(const QString& /*className*/, QObject* object) {
  if (auto* spin = qobject_cast<SpinButton*>(object)) return new AccessibleSpinButton(spin);
  auto* list = qobject_cast<QComboBox*>(object);
  if (list != nullptr && !list->isEditable()) return new AccessibleList(list);
  // A list's own edit line is the toolkit's.
  auto* field = qobject_cast<QLineEdit*>(object);
  if (field != nullptr && qobject_cast<QComboBox*>(field->parentWidget()) == nullptr)
    return new AccessibleField(field);
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  static const bool installed = [] {
    QAccessible::installFactory(&Interface);
    InstallScreenReaderEvents();
    InstallDesktopPlaces();
    return true;
  }();
  (void)installed;
}

void ExposeEntryShown(QComboBox* list) {
  new CurrentEntryFollower(list);
}

}  // namespace sonavel
