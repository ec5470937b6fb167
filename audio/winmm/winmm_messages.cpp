#include "audio/winmm/winmm_messages.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include "audio/sound_text.h"

namespace sonavel {

std::string WinmmReason(unsigned result) {
  wchar_t text[MAXERRORLENGTH] = {};
  if (waveOutGetErrorTextW(result, text, MAXERRORLENGTH) != MMSYSERR_NOERROR || text[0] == 0)
    return " (error " + std::to_string(result) + ")";
  char utf8[4 * MAXERRORLENGTH] = {};
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
  return std::string(" (") + utf8 + ")";
}

std::string WinmmOpenMessage(const std::string& device, const SignalFormat& format,
                             unsigned result) {
  if (result == WAVERR_BADFORMAT)
    return "No sound output: " + device + " cannot play " + SoundOf(format);
  return "No sound output: cannot open " + device + WinmmReason(result);
}

}  // namespace sonavel
