#include "audio/pulse/wave_out.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "audio/device_name.h"
#include "audio/pulse/pulse_connection.h"
#include "audio/pulse/wave_out_device.h"

namespace sonavel {

namespace {

// Open devices, for telling a live handle from a closed or made-up one.
// Guarded by the main-loop lock.
std::set<HWAVEOUT>& OpenDevices() {
  static auto* const devices = new std::set<HWAVEOUT>();
  return *devices;
}

bool IsOpen(HWAVEOUT handle) {
  return handle && OpenDevices().count(handle) != 0;
}

// The server's sample format for the tag and the bits of a sample.
pa_sample_format_t SampleFormatOf(WORD tag, WORD bits) {
  if (tag == WAVE_FORMAT_IEEE_FLOAT) return bits == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_INVALID;
  if (tag != WAVE_FORMAT_PCM) return PA_SAMPLE_INVALID;
  switch (bits) {
    case 8:
      return PA_SAMPLE_U8;
    case 16:
      return PA_SAMPLE_S16LE;
    case 24:
      return PA_SAMPLE_S24LE;
    case 32:
      return PA_SAMPLE_S32LE;
    default:
      return PA_SAMPLE_INVALID;
  }
}

// The server sample format for a linear PCM format, or nothing.
bool ToSampleSpec(const WAVEFORMATEX& format, pa_sample_spec& sampleSpec) {
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  sampleSpec.format = SampleFormatOf(format.wFormatTag, format.wBitsPerSample);
  if (sampleSpec.format == PA_SAMPLE_INVALID) return false;
  sampleSpec.channels = static_cast<std::uint8_t>(format.nChannels);
  sampleSpec.rate = format.nSamplesPerSec;
  const DWORD blockAlign = format.nChannels * format.wBitsPerSample / 8u;
  return format.nBlockAlign == blockAlign &&
         format.nAvgBytesPerSec == format.nSamplesPerSec * blockAlign &&
         pa_sample_spec_valid(&sampleSpec) != 0;
}

// Why the latest open failed, in the server's words. Guarded by the
// main-loop lock.
std::string& OpenReason() {
  static auto* const reason = new std::string();
  return *reason;
}

// Opens a device on the sink `sinkFor` names once the server is connected
// (empty: the default sink; nothing: no such device).
template <class SinkFor>
MMRESULT Open(HWAVEOUT* phwo, const WAVEFORMATEX* pwfx, Buffering buffering, SinkFor sinkFor) {
  if (!phwo || !pwfx) return MMSYSERR_INVALPARAM;
  *phwo = nullptr;
  pa_sample_spec sampleSpec;
  if (!ToSampleSpec(*pwfx, sampleSpec)) return WAVERR_BADFORMAT;

  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  OpenReason().clear();
  const Call call;
  // Without a server there is no device to speak of.
  pa_context* context = pulse.Connected(call);
  if (!context) {
    return pulse.Absence() == ServerAbsence::kNotAnswering ? MMSYSERR_NOTENABLED
                                                           : MMSYSERR_NODRIVER;
  }
  std::optional<std::string> sinkName = sinkFor(pulse, call);
  if (!sinkName) return MMSYSERR_BADDEVICEID;

  auto* device = new WaveOutDevice(pulse, context, sampleSpec, std::move(*sinkName), buffering);
  const MMRESULT result = device->Connect(call);
  if (result != MMSYSERR_NOERROR) {
    if (device->ServerError() != 0) OpenReason() = pa_strerror(device->ServerError());
    delete device;
    return result;
  }
  OpenDevices().insert(device);
  *phwo = device;
  return MMSYSERR_NOERROR;
}

MMRESULT CheckHeader(HWAVEOUT hwo, const WAVEHDR* pwh, UINT cbwh) {
  if (!IsOpen(hwo)) return MMSYSERR_INVALHANDLE;
  if (!pwh || cbwh != sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

}  // namespace

UINT waveOutGetNumDevs() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  const std::optional<std::vector<SinkInfo>> sinks = pulse.ListSinks(Call());
  pulse.devices = sinks.value_or(std::vector<SinkInfo>());
  pulse.devicesListed = true;
  pulse.listingFailure.reset();
  if (!sinks) pulse.listingFailure = pulse.Absence();
  return static_cast<UINT>(pulse.devices.size());
}

MMRESULT waveOutGetListError() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (!pulse.listingFailure) return MMSYSERR_NOERROR;
  return *pulse.listingFailure == ServerAbsence::kNotAnswering ? MMSYSERR_NOTENABLED
                                                               : MMSYSERR_NODRIVER;
}

void waveOutSetPatience(DWORD milliseconds) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.SetPatience(std::chrono::milliseconds(milliseconds));
}

void waveOutWaitForQuiet() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.WaitForQuiet();
}

MMRESULT waveOutGetDevCapsA(UINT uDeviceID, WAVEOUTCAPSA* pwoc, UINT cbwoc) {
  if (!pwoc) return MMSYSERR_INVALPARAM;
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return MMSYSERR_BADDEVICEID;
  const SinkInfo& sink = pulse.devices[uDeviceID];

  WAVEOUTCAPSA caps{};
  caps.wMid = 0xFFFF;  // no registered manufacturer
  caps.vDriverVersion = 0x0100;
  const std::string name = CutAtCharacter(sink.description, sizeof caps.szPname - 1);
  std::memcpy(caps.szPname, name.data(), name.size());
  caps.dwFormats = 0x0FFF;  // 11.025 to 44.1 kHz, mono and stereo, 8 and 16 bits
  caps.wChannels = std::max<WORD>(1, sink.channels);
  std::memcpy(pwoc, &caps, std::min<std::size_t>(cbwoc, sizeof caps));
  return MMSYSERR_NOERROR;
}

UINT waveOutGetKnownDevs() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.devices = pulse.KnownSinks();
  pulse.devicesListed = true;
  return static_cast<UINT>(pulse.devices.size());
}

MMRESULT waveOutGetDevNames(UINT uDeviceID, std::string* description, std::string* serverName) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return MMSYSERR_BADDEVICEID;
  const SinkInfo& sink = pulse.devices[uDeviceID];
  if (description) *description = sink.description;
  if (serverName) *serverName = sink.name;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutGetDevRate(UINT uDeviceID, DWORD* samplesPerSec) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return MMSYSERR_BADDEVICEID;
  if (!samplesPerSec) return MMSYSERR_INVALPARAM;
  *samplesPerSec = pulse.devices[uDeviceID].rate;
  return MMSYSERR_NOERROR;
}

std::uint64_t waveOutGetDevChanges() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  return pulse.Poll();
}

MMRESULT waveOutGetError(HWAVEOUT hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return MMSYSERR_INVALHANDLE;
  return hwo->Failure();
}

MMRESULT waveOutGetServerState() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (pulse.Connected(Call())) return MMSYSERR_NOERROR;
  return pulse.Absence() == ServerAbsence::kNotAnswering ? MMSYSERR_NOTENABLED : MMSYSERR_NODRIVER;
}

std::string waveOutGetOpenReason() {
  PulseConnection::Lock lock(PulseConnection::Instance());
  return OpenReason();
}

MMRESULT waveOutOpenSink(HWAVEOUT* phwo, const std::string& serverName, const WAVEFORMATEX* pwfx,
                         Buffering buffering) {
  return Open(phwo, pwfx, buffering, [&](PulseConnection&, const Call&) { return serverName; });
}

MMRESULT waveOutGetSinkRate(HWAVEOUT hwo, DWORD* samplesPerSec) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return MMSYSERR_INVALHANDLE;
  if (!samplesPerSec) return MMSYSERR_INVALPARAM;
  *samplesPerSec = hwo->SinkRate();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                     DWORD_PTR dwInstance, DWORD fdwOpen) {
  if (!phwo || !pwfx) return MMSYSERR_INVALPARAM;
  *phwo = nullptr;
  if (fdwOpen != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
  if (dwCallback != 0 || dwInstance != 0) return MMSYSERR_INVALPARAM;
  return Open(phwo, pwfx, Buffering::kQuickStop,
              [&](PulseConnection& pulse, const Call& call) -> std::optional<std::string> {
                if (uDeviceID == WAVE_MAPPER) return std::string();
                if (!pulse.devicesListed) {
                  pulse.devices = pulse.ListSinks(call).value_or(std::vector<SinkInfo>());
                  pulse.devicesListed = true;
                }
                if (uDeviceID >= pulse.devices.size()) return std::nullopt;
                return pulse.devices[uDeviceID].name;
              });
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const MMRESULT result = CheckHeader(hwo, pwh, cbwh)) return result;
  if (!pwh->lpData) return MMSYSERR_INVALPARAM;
  pwh->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const MMRESULT result = CheckHeader(hwo, pwh, cbwh)) return result;
  const DWORD flags = pwh->dwFlags.load();
  if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags = (flags & ~WHDR_DONE) | WHDR_INQUEUE;
  hwo->Write(pwh);
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return MMSYSERR_INVALHANDLE;
  hwo->Reset();
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const MMRESULT result = CheckHeader(hwo, pwh, cbwh)) return result;
  if (pwh->dwFlags.load() & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  pwh->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return MMSYSERR_INVALHANDLE;
  if (hwo->Busy()) return WAVERR_STILLPLAYING;
  OpenDevices().erase(hwo);
  delete hwo;
  return MMSYSERR_NOERROR;
}

}  // namespace sonavel
