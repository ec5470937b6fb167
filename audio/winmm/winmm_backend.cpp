#include "audio/winmm/winmm_backend.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <mmsystem.h>

#include "audio/winmm/winmm_stream.h"
#include "signal/error.h"

namespace sonavel {
namespace {

std::string Utf8(const wchar_t* wide) {
  char text[4 * MAXPNAMELEN] = {};
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, sizeof text, nullptr, nullptr);
  return text;
}

}  // namespace

std::vector<OutputInfo> WinmmBackend::ListOutputs() {
  std::vector<OutputInfo> outputs;
  const UINT count = waveOutGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(device, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    const std::string name = Utf8(caps.szPname);
    outputs.push_back({name, name, 0});
  }
  return outputs;
}

std::unique_ptr<OutputStream> WinmmBackend::Open(const std::string& name,
                                                 const SignalFormat& format) {
  if (name.empty()) {
    if (waveOutGetNumDevs() == 0) throw Error("No sound output: no output devices found");
    return std::make_unique<WinmmStream>(WAVE_MAPPER, "the default output", format);
  }
  const UINT count = waveOutGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    WAVEOUTCAPSW caps{};
    if (waveOutGetDevCapsW(device, &caps, sizeof caps) == MMSYSERR_NOERROR &&
        Utf8(caps.szPname) == name)
      return std::make_unique<WinmmStream>(device, name, format);
  }
  throw Error("No sound output: there is no output device " + name);
}

}  // namespace sonavel
