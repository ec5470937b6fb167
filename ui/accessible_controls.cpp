#include "ui/accessible_controls.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>

#include "ui/spin_button.h"

namespace sonavel {
namespace {

// A list that cannot be typed into, named by its accessible name (by the
// entry shown when it has none); its value is the entry shown.
class AccessibleList : public QAccessibleWidget {
 public:
  explicit AccessibleList(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QComboBox* List() const { return static_cast<QComboBox*>(widget()); }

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
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  static const bool installed = [] {
    QAccessible::installFactory(&Interface);
    return true;
  }();
  (void)installed;
}

}  // namespace sonavel
