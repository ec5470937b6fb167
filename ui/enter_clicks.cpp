#include "ui/enter_clicks.h"

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>

#include "ui/key_repeats.h"

namespace sonavel {
namespace {

class EnterClicks : public QObject {
 public:
  explicit EnterClicks(QPushButton* button) : QObject(button), button_(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != button_) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool repeat = repeats_.IsRepeat(*key);
    if (event->type() != QEvent::KeyPress) return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (!repeat && button_->isEnabled()) button_->click();
    return true;
  }

 private:
  QPushButton* button_;
  KeyRepeats repeats_;
};

}  // namespace

void ClickOnEnter(QPushButton* button) {
  button->installEventFilter(new EnterClicks(button));
}

}  // namespace sonavel
