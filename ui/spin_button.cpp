/*
 * Steps the number in a line edit from two arrow buttons or from the Up and Down keys pressed in
 * the edit. Clicks and keys both end in Step, which asks through changing(), works out the new
 * position from Value() and writes it back as text. The field stays the source of the number;
 * position_ is the fallback when its text is unusable.
 */
#include "ui/spin_button.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace sonavel {
namespace {

// The field's text as a plain decimal number (blanks around it allowed).
std::optional<std::int64_t> PlainDecimal(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype i = 0;
  bool negative = false;
  if (i < trimmed.size() && (trimmed[i] == u'+' || trimmed[i] == u'-'))
    negative = trimmed[i++] == u'-';
  // Empty text, or a sign alone, is no number.
  if (i == trimmed.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < trimmed.size(); ++i) {
    const char16_t c = trimmed[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Checked after each digit, so the next multiplication starts from at most 2^32 and cannot
    // overflow, however long the text.
    if (value > (std::int64_t{1} << 32)) return std::nullopt;
  }
  return negative ? -value : value;
}

QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow) {
  auto* button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAccessibleName(arrow == Qt::UpArrow ? QStringLiteral("Increase")
                                                 : QStringLiteral("Decrease"));
  button->setFocusPolicy(Qt::NoFocus);
  // Held down, the arrow repeats the same step.
  button->setAutoRepeat(true);
  return button;
}

}  // namespace

SpinButton::SpinButton(QWidget* parent, QLineEdit* associate, int min, int max, int increment,
                       int position)
    : QWidget(parent),
      associate_(associate),
      up_(MakeArrow(this, Qt::UpArrow)),
      down_(MakeArrow(this, Qt::DownArrow)),
      min_(min),
      max_(max),
      increment_(increment),
      position_(position) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
  // Lets eventFilter see the field's keys before the field does.
  associate_->installEventFilter(this);
}

int SpinButton::Value() const {
  if (const auto typed = PlainDecimal(associate_->text());
      typed && *typed >= min_ && *typed <= max_)
    return static_cast<int>(*typed);
  return position_;
}

void SpinButton::Step(int direction) {
  bool allowChange = true;
  emit changing(&allowChange);
  if (!allowChange) return;
  // Computed in 64 bits, so a step near the end of int cannot overflow before it is clamped. With
  // limits 10 and 22000 and an increment of 10, a step up from 21995 gives 22000.
  position_ = static_cast<int>(std::clamp<std::int64_t>(
      std::int64_t{Value()} + std::int64_t{direction} * increment_, min_, max_));
  // position_ is already updated here, so a handler of the text change reads the new one.
  associate_->setText(QString::number(position_));
}

void SpinButton::SetValue(int value) {
  bool allowChange = true;
  emit changing(&allowChange);
  if (!allowChange) return;
  position_ = std::clamp(value, min_, max_);
  associate_->setText(QString::number(position_));
}

bool SpinButton::eventFilter(QObject* watched, QEvent* event) {
  if (watched == associate_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(key == Qt::Key_Up ? +1 : -1);
      // The key is used up: the field does not handle it as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void SpinButton::resizeEvent(QResizeEvent* event) {
  // The lower arrow takes the odd pixel: a height of 21 splits into 10 and 11.
  const int upperHalf = height() / 2;
  up_->setGeometry(0, 0, width(), upperHalf);
  down_->setGeometry(0, upperHalf, width(), height() - upperHalf);
  QWidget::resizeEvent(event);
}

}  // namespace sonavel
