// How the generator window's layout meets the font and the style it gets:
// page contents aligned with the controls on top of the pages, and every
// text shown whole.

#include "ui/unit1_layout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <algorithm>
#include <initializer_list>
#include <vector>

#include "ui/device_list.h"
#include "ui/spin_button.h"
#include "ui/unit1.h"

namespace sonavel {
namespace {

// The room a label keeps to the next control on its row.
constexpr int kLabelGap = 2;
// The font shrinks no further than this to make the texts fit.
constexpr int kSmallestPixelSize = 8;
// A line edit keeps this much on either side of its text, inside the room
// its style gives, and two pixels after it for the cursor.
constexpr int kLineEditMargin = 2;
constexpr int kCursorRoom = 2;
// The edge of a field that its frame may take, whatever the style.
constexpr int kBorder = 2;
// The least room between the waveform list and the On/Off button beside it.
constexpr int kButtonGap = 8;

// On one row: either one's vertical middle lies within the other. (A label
// above a field may touch the field's top edge; that is no clash.)
bool Beside(const QRect& a, const QRect& b) {
  return (a.center().y() >= b.top() && a.center().y() <= b.bottom()) ||
         (b.center().y() >= a.top() && b.center().y() <= a.bottom());
}

// (The style sizes a control only once it has polished it.)
QStyleOptionFrame FrameOption(const QLineEdit& edit) {
  edit.ensurePolished();
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.rect = edit.rect();
  option.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  return option;
}

// What `text` lacks of the room `edit` gives it under its style (<= 0: none).
int Shortfall(const QLineEdit& edit, const QString& text) {
  const QStyleOptionFrame option = FrameOption(edit);  // first: polishes
  const QRect room = edit.style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, &edit)
                         .marginsRemoved(edit.textMargins());
  return edit.fontMetrics().horizontalAdvance(text) + kCursorRoom + 2 * kLineEditMargin -
         room.width();
}

bool ShowsWhole(const QLineEdit& edit, const QString& text) {
  return Shortfall(edit, text) <= 0;
}

// A style's padding inside a field can leave too little room for the
// numbers it holds: the field gives up as much of the padding as they need,
// keeping kBorder clear for the frame the style draws.
void MakeRoom(QLineEdit& edit, const QString& text) {
  const int lacking = Shortfall(edit, text);
  if (lacking <= 0) return;
  const QStyleOptionFrame option = FrameOption(edit);
  const QRect room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit);
  const QRect inside = edit.rect().adjusted(kBorder, 0, -kBorder, 0);
  const int left = std::min((lacking + 1) / 2, room.left() - inside.left());
  const int right = std::min(lacking - left, inside.right() - room.right());
  edit.setTextMargins(-std::max(0, left), 0, -std::max(0, right), 0);
}

// Whether the check box shows its box and its caption whole.
bool ShowsWhole(const QCheckBox& box) {
  box.ensurePolished();
  QStyleOptionButton option;
  option.initFrom(&box);
  option.text = box.text();
  const QRect caption = box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box);
  return box.fontMetrics().horizontalAdvance(box.text()) <= caption.width() &&
         box.style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, &box) <= box.height();
}

// Where the style starts the first page of a tab control like `like`,
// measured on a copy that is laid out but never shown on the screen.
QPoint PageOriginOf(const QTabWidget& like) {
  QTabWidget probe;
  probe.setAttribute(Qt::WA_DontShowOnScreen);
  probe.setFont(like.font());
  for (int i = 0; i < like.count(); ++i) probe.addTab(new QWidget, like.tabText(i));
  probe.resize(like.size());
  probe.show();
  return probe.widget(0)->mapTo(&probe, QPoint(0, 0));
}

}  // namespace

void TGenerator::AlignPageArea(QWidget* page) {
  const QPoint pageOrigin = page->mapTo(centralWidget(), QPoint(0, 0));
  const QPoint shift(std::max(0, kPageOrigin.x() - pageOrigin.x()),
                     std::max(0, kPageOrigin.y() - pageOrigin.y()));
  PageArea(page)->setGeometry(QRect(shift, page->size()));
}

void TGenerator::RegisterToPages() {
  // A style with taller tabs starts the pages lower than the layout assumes.
  // The controls on top of the pages move down (or right) by as much, and the
  // client area grows by as much, so both stay registered and nothing is cut.
  const QPoint origin = PageOriginOf(*SignalType);
  const QPoint drop(std::max(0, origin.x() - kPageOrigin.x()),
                    std::max(0, origin.y() - kPageOrigin.y()));
  if (drop.isNull()) return;
  for (QWidget* control :
       std::initializer_list<QWidget*>{OnButton, Amplitude, UpDown1, WaveForm, WaveDevice, Channel})
    control->move(control->pos() + drop);
  centralWidget()->setFixedSize(centralWidget()->size() + QSize(drop.x(), drop.y()));
  SignalType->resize(centralWidget()->size());
}

bool TGenerator::TextsFit() const {
  // Places in the client area as laid out: the pages' contents from kPageOrigin.
  const auto laidOut = [this](const QWidget* control) {
    return control->parentWidget() == centralWidget() ? control->geometry()
                                                      : control->geometry().translated(kPageOrigin);
  };
  const QWidget* onTop[] = {OnButton, Amplitude, UpDown1, WaveForm, WaveDevice, Channel};
  for (const QWidget* page : {Constant, Sweep}) {
    const QList<QWidget*> onPage =
        PageArea(page)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const QLabel* label : PageArea(page)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      const QRect text = laidOut(label);
      if (text.right() + kLabelGap >= centralWidget()->width() - kPageOrigin.x()) return false;
      std::vector<const QWidget*> others(onPage.begin(), onPage.end());
      others.insert(others.end(), std::begin(onTop), std::end(onTop));
      for (const QWidget* other : others) {
        const QRect place = laidOut(other);
        if (other != label && place.left() > text.left() && Beside(text, place) &&
            text.right() + kLabelGap >= place.left())
          return false;
      }
    }
  }
  // The check boxes reach no further than the page's edge, at the size they
  // take to show themselves whole.
  for (const QCheckBox* box : {Loop, Logarithmic}) {
    const int right = laidOut(box).left() + std::max(box->width(), box->sizeHint().width()) - 1;
    if (right + kLabelGap >= centralWidget()->width() - kPageOrigin.x()) return false;
  }
  // Each field shows the widest number its spin button writes.
  for (const SpinButton* spin : {UpDown1, UpDown2, UpDown3, UpDown4, UpDown5}) {
    for (const int limit : {spin->Min(), spin->Max()}) {
      if (!ShowsWhole(*spin->Associate(), QString::number(limit))) return false;
    }
  }
  return true;
}

void TGenerator::FitTexts() {
  // The layout was made for a face of given widths and a style of given
  // sizes. A wider substitute would make a label run into the control beside
  // it, or a field's number run past its padding: the window's font shrinks
  // a pixel at a time until every text fits.
  for (SpinButton* spin : {UpDown1, UpDown2, UpDown3, UpDown4, UpDown5}) {
    for (const int limit : {spin->Min(), spin->Max()})
      MakeRoom(*spin->Associate(), QString::number(limit));
  }
  QFont smaller = font();
  while (!TextsFit() && QFontInfo(smaller).pixelSize() > kSmallestPixelSize) {
    smaller.setPixelSize(QFontInfo(smaller).pixelSize() - 1);
    setFont(smaller);
    for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  }
  // A style with a bigger box than the layout allows for gets a check box its
  // size, from the same place; the page has room to its right and below.
  for (QCheckBox* box : {Loop, Logarithmic}) {
    if (!ShowsWhole(*box)) box->resize(box->size().expandedTo(box->sizeHint()));
  }
  FitListsToEntries();
}

void TGenerator::FitListsToEntries() {
  // A style with wider padding or arrows than the layout allows for would cut
  // the waveforms' names short: the list grows to the width the style asks
  // for its widest entry. The On/Off button keeps clear of it, and the window
  // grows by as much as the button moves. (The channels' names are short.)
  WaveForm->ensurePolished();
  const int widest = std::max(WaveForm->width(), WaveForm->sizeHint().width());
  const auto showsAll = [this] {
    for (int i = 0; i < WaveForm->count(); ++i)
      if (!ShowsWhole(*WaveForm, WaveForm->itemText(i))) return false;
    return true;
  };
  while (WaveForm->width() < widest && !showsAll())
    WaveForm->resize(WaveForm->width() + 1, WaveForm->height());
  const int push = WaveForm->geometry().right() + kButtonGap + 1 - OnButton->x();
  if (push <= 0) return;
  OnButton->move(OnButton->pos() + QPoint(push, 0));
  centralWidget()->setFixedSize(centralWidget()->size() + QSize(push, 0));
  SignalType->resize(centralWidget()->size());
}

}  // namespace sonavel
