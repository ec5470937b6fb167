#include "ui/lent_window_guard.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace sonavel {

LentWindowGuard::LentWindowGuard(QWidget* window) : QObject(window), window_(window) {
  window_->installEventFilter(this);
  // Disabling the window takes the focus off its controls before the window
  // hears of it, so the control that had it is followed all along.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && now != window_ && now->window() == window_) lastFocus_ = now;
  });
}

bool LentWindowGuard::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::EnabledChange) {
    if (window_->isEnabled())
      Enabled();
    else
      Disabled();
  }
  return QObject::eventFilter(watched, event);
}

void LentWindowGuard::Disabled() {
  for (QAction* action : window_->findChildren<QAction*>()) {
    if (!action->isEnabled() || action->isSeparator()) continue;
    action->setEnabled(false);
    refused_.append(action);
  }
}

void LentWindowGuard::Enabled() {
  for (const QPointer<QAction>& action : std::as_const(refused_)) {
    if (action) action->setEnabled(true);
  }
  refused_.clear();
  // The window is perhaps not active yet: the control becomes its focus
  // widget and takes the keyboard once the window is activated.
  if (lastFocus_ && lastFocus_->isEnabled() && lastFocus_->isVisible() &&
      window_->focusWidget() == nullptr)
    lastFocus_->setFocus(Qt::OtherFocusReason);
}

}  // namespace sonavel
