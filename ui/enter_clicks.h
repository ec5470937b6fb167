#pragma once

// Enter on a focused push button that is no dialog's default: a desktop user
// expects it to press the button, as Space does.

class QPushButton;

namespace sonavel {

// From now on Return or the keypad's Enter, pressed without Ctrl, Alt or
// Meta while `button` has the focus, clicks it once (once per press: a held
// key's repeats do not click again).
void ClickOnEnter(QPushButton* button);

}  // namespace sonavel
