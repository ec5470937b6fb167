#include "ui/key_repeats.h"

#include <QEvent>
#include <QKeyEvent>

namespace sonavel {

bool KeyRepeats::IsRepeat(const QKeyEvent& event) {
  if (event.isAutoRepeat()) return true;
  if (event.type() == QEvent::KeyRelease) {
    releasedKey_ = event.key();
    releasedAt_ = event.timestamp();
    return false;
  }
  return event.type() == QEvent::KeyPress && releasedAt_ != 0 && event.key() == releasedKey_ &&
         event.timestamp() == releasedAt_;
}

}  // namespace sonavel
