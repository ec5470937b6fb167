#include "audio/wave_output.h"

#include <cstring>

#include "audio/sound_text.h"
#include "audio/wave_out.h"
#include "synthesis/error.h"
#include "synthesis/signal_format.h"

namespace sonavel {

namespace {

// The module's state: one format, one header, one open device at a time.
WAVEFORMATEX WaveFormat{};
WAVEHDR WaveHeader{};
HWAVEOUT WaveOutHandle = nullptr;
// What the device was opened as, for messages about it.
std::string PlayingOn;

constexpr DWORD kLoopForever = 0xFFFFFFFFu;

std::vector<OutputDevice> Devices(UINT count) {
  std::vector<OutputDevice> devices(count);
  for (UINT device = 0; device < count; ++device) {
    waveOutGetDevNames(device, &devices[device].description, &devices[device].name);
    DWORD rate = 0;
    if (waveOutGetDevRate(device, &rate) == MMSYSERR_NOERROR)
      devices[device].sampleRate = static_cast<int>(rate);
  }
  return devices;
}

std::string NoLongerAvailable(const std::string& description) {
  return "The sound output '" + description + "' is no longer available";
}

// The message for a device that failed to start, playing `format`.
std::string MessageFor(MMRESULT result, const std::string& description,
                       const SignalFormat& format = kDefaultSignalFormat) {
  switch (result) {
    case MMSYSERR_NODRIVER:
      return "No sound output: the sound server is not running";
    case MMSYSERR_NOTENABLED:
      return "No sound output: the sound server does not answer";
    case MMSYSERR_BADDEVICEID:
      return description.empty() ? "No sound output: the sound server has no outputs"
                                 : NoLongerAvailable(description);
    case WAVERR_BADFORMAT:
      return "No sound output: the sound server cannot play " + SoundOf(format);
    default:
      return "No sound output: the sound server refused to play";
  }
}

// The message for a device that stopped playing by itself.
std::string FailureMessage(MMRESULT failure, const std::string& description) {
  switch (failure) {
    case MMSYSERR_NODRIVER:
      return "The sound stopped: the sound server went away";
    case MMSYSERR_BADDEVICEID:
      return description.empty() ? "The sound stopped: the sound output went away"
                                 : NoLongerAvailable(description);
    default:
      return "The sound stopped: the sound server ended the output";
  }
}

}  // namespace

std::vector<std::string> ListDevices() {
  std::vector<std::string> names;
  for (OutputDevice& device : Devices(waveOutGetNumDevs()))
    names.push_back(std::move(device.description));
  return names;
}

std::string DeviceListFailure() {
  const MMRESULT failure = waveOutGetListError();
  return failure == MMSYSERR_NOERROR ? std::string() : MessageFor(failure, {});
}

void SetServerPatience(std::chrono::milliseconds patience) {
  waveOutSetPatience(static_cast<DWORD>(patience.count()));
}

std::vector<OutputDevice> ListKnownDevices() {
  return Devices(waveOutGetKnownDevs());
}

std::string ResamplingNote(int outputRate, int signalRate) {
  if (outputRate == 0 || outputRate == signalRate) return {};
  return "the output runs at " + std::to_string(outputRate) + " Hz; the signal is resampled";
}

std::uint64_t DeviceChanges() {
  return waveOutGetDevChanges();
}

void PlayBuffer(int deviceNumber, const SignalBuffer& buffer, bool loop) {
  const SignalFormat& format = buffer.Format();
  WaveFormat.wFormatTag =
      format.encoding == SampleEncoding::kFloat32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  WaveFormat.nChannels = static_cast<WORD>(format.channels);
  WaveFormat.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
  WaveFormat.nAvgBytesPerSec = static_cast<DWORD>(format.BytesPerSecond());
  WaveFormat.nBlockAlign = static_cast<WORD>(format.BytesPerFrame());
  WaveFormat.wBitsPerSample = static_cast<WORD>(BitsPerSample(format.encoding));
  WaveFormat.cbSize = 0;

  WaveHeader.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(buffer.Data()));
  WaveHeader.dwBufferLength = static_cast<DWORD>(buffer.Size());
  WaveHeader.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
  WaveHeader.dwLoops = loop ? kLoopForever : 1u;
  WaveHeader.reserved = 0;
  WaveOutHandle = nullptr;

  // Nothing to play is nothing to fail: done at once, no device opened.
  if (buffer.Empty()) {
    WaveHeader.dwFlags |= WHDR_DONE;
    return;
  }

  // -1 (no device selected) is WAVE_MAPPER, the default device.
  const auto device = static_cast<UINT>(deviceNumber);
  MMRESULT result = waveOutOpen(&WaveOutHandle, device, &WaveFormat, 0, 0, CALLBACK_NULL);
  PlayingOn.clear();
  const bool named =
      device != WAVE_MAPPER && waveOutGetDevNames(device, &PlayingOn, nullptr) == MMSYSERR_NOERROR;
  if (result == MMSYSERR_BADDEVICEID && device != WAVE_MAPPER && !named) {
    WaveHeader.dwFlags |= WHDR_DONE;
    throw Error("No sound output: there is no output number " + std::to_string(deviceNumber + 1));
  }
  if (result == MMSYSERR_NOERROR)
    result = waveOutPrepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
  if (result == MMSYSERR_NOERROR)
    result = waveOutWrite(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
  if (result != MMSYSERR_NOERROR) {
    // Never queued, so never played out: done now, and the device closed.
    WaveHeader.dwFlags |= WHDR_DONE;
    StopDevice();
    throw Error(MessageFor(result, PlayingOn, format));
  }
}

int PlayingRate() {
  DWORD rate = 0;
  if (!WaveOutHandle || waveOutGetSinkRate(WaveOutHandle, &rate) != MMSYSERR_NOERROR) return 0;
  return static_cast<int>(rate);
}

bool IsDone() {
  return (WaveHeader.dwFlags.load() & WHDR_DONE) != 0;
}

std::string OutputFailure() {
  if (!WaveOutHandle) return {};
  const MMRESULT failure = waveOutGetError(WaveOutHandle);
  if (failure == MMSYSERR_NOERROR || failure == MMSYSERR_INVALHANDLE) return {};
  return FailureMessage(failure, PlayingOn);
}

void StopDevice() {
  if (!WaveOutHandle) return;
  waveOutReset(WaveOutHandle);
  waveOutUnprepareHeader(WaveOutHandle, &WaveHeader, sizeof(WAVEHDR));
  waveOutClose(WaveOutHandle);
  WaveOutHandle = nullptr;
}

void WaitForQuiet() {
  waveOutWaitForQuiet();
}

}  // namespace sonavel
