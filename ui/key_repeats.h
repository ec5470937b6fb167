#pragma once

// Which key events are a held key's repeats. The X server repeats a held key
// as a release and a press with one time stamp; the toolkit flags such a
// pair as repeated only when it finds the press already queued as it reads
// the release, so a pair it reads apart comes unflagged.

#include <QtGlobal>

class QKeyEvent;

namespace sonavel {

class KeyRepeats {
 public:
  // Whether `event` (a key press or release) is a repeat: flagged so, or a
  // press of the key last released with the time stamp of that release.
  // Give it every key event of the place it watches, in order (the same
  // event given twice, as it travels up from a control to its window, counts
  // once).
  bool IsRepeat(const QKeyEvent& event);

 private:
  int releasedKey_ = 0;
  quint64 releasedAt_ = 0;  // 0: no release seen
};

}  // namespace sonavel
