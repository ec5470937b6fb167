#include "audio/wave_output.h"

#include "synthesis/signal_format.h"

#include <cstring>

namespace sonavel {

WAVEFORMATEX WaveFormat{};
WAVEHDR WaveHeader{};
HWAVEOUT WaveOutHandle = nullptr;

std::vector<std::string> ListDevices() {
  std::vector<std::string> names;
  const UINT count = waveOutGetNumDevs();
  for (UINT device = 0; device < count; ++device) {
    WAVEOUTCAPSA caps{};
    waveOutGetDevCapsA(device, &caps, sizeof caps);
    names.emplace_back(caps.szPname, strnlen(caps.szPname, sizeof caps.szPname));
  }
  return names;
}

void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop) {
  WaveFormat.wFormatTag = WAVE_FORMAT_PCM;
  WaveFormat.nChannels = kChannelCount;
  WaveFormat.nSamplesPerSec = kSampleRate;
  WaveFormat.nAvgBytesPerSec = kBytesPerSecond;
  WaveFormat.nBlockAlign = kBytesPerSample;
  WaveFormat.wBitsPerSample = kBitsPerSample;
  WaveFormat.cbSize = 0;

  // An empty buffer has no data to point at.
  WaveHeader.lpData =
      buffer.Empty() ? nullptr : reinterpret_cast<char*>(const_cast<std::uint8_t*>(buffer.Data()));
  WaveHeader.dwBufferLength = static_cast<DWORD>(buffer.Size());
  WaveHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  WaveHeader.dwLoops = loop ? 0xFFFFFFFFu : 1u;
  WaveHeader.reserved = 0;

  // -1 (no device selected) is WAVE_MAPPER, the default device.
  const MMRESULT opened = waveOutOpen(&WaveOutHandle, static_cast<UINT>(deviceNumber), &WaveFormat,
                                      0, 0, CALLBACK_NULL);
  const MMRESULT prepared = waveOutPrepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
  const MMRESULT written = waveOutWrite(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));

  // A buffer that never reached the device will never be played out: mark it
  // done now, so that a wait for the end of a one-shot tone ends at once.
  if (opened != MMSYSERR_NOERROR || prepared != MMSYSERR_NOERROR || written != MMSYSERR_NOERROR) {
    WaveHeader.dwFlags |= WHDR_DONE;
  }
}

bool IsDone() {
  return (WaveHeader.dwFlags.load() & WHDR_DONE) != 0;
}

void StopDevice() {
  waveOutReset(WaveOutHandle);
  waveOutUnprepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
  waveOutClose(WaveOutHandle);
}

}  // namespace sonavel
