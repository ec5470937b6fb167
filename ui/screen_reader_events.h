#pragma once

// What the window tells a screen reader over the desktop's accessibility bus
// beyond what the toolkit's bridge sends, or in its place:
// - a new name or description travels as the text itself (the bridge sends
//   the object where the text belongs, so a reader cannot say "Off" when the
//   button's caption changes, nor "On" when a one-shot tone ends);
// - a list whose entry shown changes (by the arrow keys, say) names that
//   entry as its active descendant, which a reader speaks; the bridge only
//   announces a change of the list's own name, which is its label and stays.
// Every other event goes to the bridge as before.

namespace sonavel {

// Takes the toolkit's accessibility events from now on (it keeps an update
// handler installed before, and passes the events on to it). More calls
// change nothing.
void InstallScreenReaderEvents();

}  // namespace sonavel
