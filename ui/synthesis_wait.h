#pragma once

// How the window looks and behaves while a synthesis runs long
// (GeneratorControl holds it on its ticks): the user's input is dropped, and
// the share of samples done shows as a bar along the foot of the button.

#include <QObject>
#include <QWidget>

class QPushButton;

namespace sonavel {

// While it lives: input of any kind to the application is dropped, shortcuts
// included. A request to close the window still reaches it.
class InputHold : public QObject {
 public:
  InputHold();
  ~InputHold() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The share of samples done, as a bar along the foot of the button.
class ProgressBar : public QWidget {
 public:
  explicit ProgressBar(QPushButton* button);
  // 0 to 1.
  void SetShare(double share);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int filled_ = -1;
};

}  // namespace sonavel
