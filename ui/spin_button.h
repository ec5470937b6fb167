#pragma once

// An up-down spin button bound to a free-text line edit: the edit holds any
// text the user types, and the spin button steps the number in it.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace sonavel {

class SpinButton : public QWidget {
  Q_OBJECT

 public:
  // Sits on the right of `associate` (placed by the caller), never takes the
  // focus and steps between `min` and `max` by `increment`.
  SpinButton(QWidget* parent, QLineEdit* associate, int min, int max, int increment, int position);

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Increment() const { return increment_; }
  // The position the last step reached (or the initial one).
  int Position() const { return position_; }
  QLineEdit* Associate() const { return associate_; }
  // Where the next step starts: the number in the field when it is a whole
  // number within the limits, else the last position.
  int Value() const;

  // One step up (+1) or down (-1), as a click on an arrow or an arrow key in
  // the field makes it. First emits changing(); unless that forbids it, the
  // position moves by the increment from the number in the field (or from the
  // last position when the field holds no whole number within the limits),
  // stops at the limits without wrapping, and is written into the field as a
  // plain decimal number (a text change of the field).
  void Step(int direction);
  // Sets the position as a step would, to `value` held within the limits
  // (how a screen reader sets a spin box): changing() first, then the field.
  void SetValue(int value);

 signals:
  // Emitted before every step with *allowChange true; a handler that sets it
  // false cancels the step.
  void changing(bool* allowChange);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* associate_;
  QToolButton* up_;
  QToolButton* down_;
  int min_;
  int max_;
  int increment_;
  int position_;
};

}  // namespace sonavel
