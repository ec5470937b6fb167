#include "ui/synthesis_wait.h"

#include <QApplication>
#include <QEvent>
#include <QInputEvent>
#include <QPainter>
#include <QPushButton>

namespace sonavel {

InputHold::InputHold() {
  qApp->installEventFilter(this);
}

InputHold::~InputHold() {
  qApp->removeEventFilter(this);
}

bool InputHold::eventFilter(QObject* /*watched*/, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // no shortcut either
      return true;
    case QEvent::Shortcut:
      return true;
    default:
      return dynamic_cast<QInputEvent*>(event) != nullptr;
  }
}

ProgressBar::ProgressBar(QPushButton* button) : QWidget(button) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  const int height = 3;
  setGeometry(3, button->height() - height - 3, button->width() - 6, height);
}

void ProgressBar::SetShare(double share) {
  const int filled = static_cast<int>(share * width());
  if (filled != filled_) {
    filled_ = filled;
    update();
  }
}

void ProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Mid));
  painter.fillRect(0, 0, filled_, height(), palette().color(QPalette::Active, QPalette::Highlight));
}

}  // namespace sonavel
