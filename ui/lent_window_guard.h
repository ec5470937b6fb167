#pragma once

// A window that another window of ours disables for a while (the About box
// does) must come back as it was left: the focus returns to the control that
// had it, so coming back is no leave of any field. While it is disabled its
// menu commands are refused, however they are triggered (an assistive tool
// can still reach them when mouse and keyboard cannot).

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace sonavel {

class LentWindowGuard : public QObject {
 public:
  // Guards `window` (a top-level widget) for as long as it lives.
  explicit LentWindowGuard(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Disabled();
  void Enabled();

  QWidget* window_;
  // The control of the window that last had the focus.
  QPointer<QWidget> lastFocus_;
  // The commands disabled here, to enable again.
  QList<QPointer<QAction>> refused_;
};

}  // namespace sonavel
