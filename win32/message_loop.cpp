/*
 * Fetches the thread's messages and offers each one to the About box, then to the generator's
 * input hold, then to the Tab handling. Only a message that none of them takes is translated and
 * dispatched. The order matters: a Tab pressed while input is held must not move the focus.
 */
#include "win32/message_loop.h"

namespace sonavel::win32 {

bool PreTranslate(TGenerator& generator, TAboutBox* aboutBox, MSG& message) {
  if (aboutBox != nullptr && aboutBox->TakesMessage(message)) return true;
  if (generator.SwallowsInput(message)) return true;
  const HWND main = generator.Handle();
  if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
      (message.hwnd == main || IsChild(main, message.hwnd))) {
    generator.TabFrom(message.hwnd, GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  return false;
}

int RunMessageLoop(TGenerator& generator, TAboutBox& aboutBox) {
  MSG message;
  BOOL got;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    // GetMessageW returns -1 on failure, which the loop's test against 0 would let through with no
    // valid message.
    if (got == -1) return 1;
    if (PreTranslate(generator, &aboutBox, message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace sonavel::win32
