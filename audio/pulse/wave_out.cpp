#include "audio/pulse/wave_out.h"

#include <string_view>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <iterator>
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
std::set<PulseHandle>& OpenDevices() {
  static auto* const devices = new std::set<PulseHandle>();
  return *devices;
}

bool IsOpen(PulseHandle handle) {
  return handle && OpenDevices().count(handle) != 0;
}

// The server's sample format for the tag and the bits of a sample.
pa_sample_format_t SampleFormatOf(std::uint16_t tag, std::uint16_t bits) {
  if (tag == kFloatFormat) return bits == 32 ? PA_SAMPLE_FLOAT32LE : PA_SAMPLE_INVALID;
  if (tag != kPcmFormat) return PA_SAMPLE_INVALID;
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

// The server's position of each bit of WAV's channel mask, in its order.
constexpr pa_channel_position_t kPositions[] = {
    PA_CHANNEL_POSITION_FRONT_LEFT,
    PA_CHANNEL_POSITION_FRONT_RIGHT,
    PA_CHANNEL_POSITION_FRONT_CENTER,
    PA_CHANNEL_POSITION_LFE,
    PA_CHANNEL_POSITION_REAR_LEFT,
    PA_CHANNEL_POSITION_REAR_RIGHT,
    PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER,
    PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
    PA_CHANNEL_POSITION_REAR_CENTER,
    PA_CHANNEL_POSITION_SIDE_LEFT,
    PA_CHANNEL_POSITION_SIDE_RIGHT,
    PA_CHANNEL_POSITION_TOP_CENTER,
    PA_CHANNEL_POSITION_TOP_FRONT_LEFT,
    PA_CHANNEL_POSITION_TOP_FRONT_CENTER,
    PA_CHANNEL_POSITION_TOP_FRONT_RIGHT,
    PA_CHANNEL_POSITION_TOP_REAR_LEFT,
    PA_CHANNEL_POSITION_TOP_REAR_CENTER,
    PA_CHANNEL_POSITION_TOP_REAR_RIGHT,
};
constexpr std::uint32_t kKnownMask = (1U << std::size(kPositions)) - 1;

// The server's channel map of a format with a channel mask: one position for
// each bit, in order. False without a mask (the server's own map for one or
// two channels).
bool ToChannelMap(const PulseFormat& format, pa_channel_map& map) {
  if (format.dwChannelMask == 0) return false;
  pa_channel_map_init(&map);
  for (std::uint32_t bit = 0; bit < std::size(kPositions); ++bit)
    if ((format.dwChannelMask >> bit & 1U) != 0) map.map[map.channels++] = kPositions[bit];
  return true;
}

// The server sample format for a linear PCM format, or nothing.
bool ToSampleSpec(const PulseFormat& format, pa_sample_spec& sampleSpec) {
  if (format.dwChannelMask == 0 ? format.nChannels != 1 && format.nChannels != 2
                                : (format.dwChannelMask & ~kKnownMask) != 0 ||
                                      std::popcount(format.dwChannelMask) != format.nChannels)
    return false;
  sampleSpec.format = SampleFormatOf(format.wFormatTag, format.wBitsPerSample);
  if (sampleSpec.format == PA_SAMPLE_INVALID) return false;
  sampleSpec.channels = static_cast<std::uint8_t>(format.nChannels);
  sampleSpec.rate = format.nSamplesPerSec;
  const std::uint32_t blockAlign = format.nChannels * format.wBitsPerSample / 8u;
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
PulseResult Open(PulseHandle* phwo, const PulseFormat* pwfx, Buffering buffering, SinkFor sinkFor) {
  if (!phwo || !pwfx) return kBadParameter;
  *phwo = nullptr;
  pa_sample_spec sampleSpec;
  if (!ToSampleSpec(*pwfx, sampleSpec)) return kBadFormat;
  pa_channel_map channelMap;
  const bool mapped = ToChannelMap(*pwfx, channelMap);

  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  OpenReason().clear();
  const Call call;
  // Without a server there is no device to speak of.
  pa_context* context = pulse.Connected(call);
  if (!context) {
    return pulse.Absence() == ServerAbsence::kNotAnswering ? kServerSilent : kNoServer;
  }
  std::optional<std::string> sinkName = sinkFor(pulse, call);
  if (!sinkName) return kNoSuchDevice;

  auto* device = new WaveOutDevice(pulse, context, sampleSpec, mapped ? &channelMap : nullptr,
                                   std::move(*sinkName), buffering);
  const PulseResult result = device->Connect(call);
  if (result != kPulseOk) {
    if (device->ServerError() != 0) OpenReason() = pa_strerror(device->ServerError());
    delete device;
    return result;
  }
  OpenDevices().insert(device);
  *phwo = device;
  return kPulseOk;
}

PulseResult CheckHeader(PulseHandle hwo, const PulseHeader* pwh, std::uint32_t cbwh) {
  if (!IsOpen(hwo)) return kBadHandle;
  if (!pwh || cbwh != sizeof(PulseHeader)) return kBadParameter;
  return kPulseOk;
}

}  // namespace

std::uint32_t PulseCountDevices() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  const std::optional<std::vector<SinkInfo>> sinks = pulse.ListSinks(Call());
  pulse.devices = sinks.value_or(std::vector<SinkInfo>());
  pulse.devicesListed = true;
  pulse.listingFailure.reset();
  if (!sinks) pulse.listingFailure = pulse.Absence();
  return static_cast<std::uint32_t>(pulse.devices.size());
}

PulseResult PulseListError() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (!pulse.listingFailure) return kPulseOk;
  return *pulse.listingFailure == ServerAbsence::kNotAnswering ? kServerSilent : kNoServer;
}

void PulseSetPatience(std::uint32_t milliseconds) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.SetPatience(std::chrono::milliseconds(milliseconds));
}

void PulseWaitForQuiet() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.WaitForQuiet();
}

PulseResult PulseDeviceCaps(std::uint32_t uDeviceID, PulseCaps* pwoc, std::uint32_t cbwoc) {
  if (!pwoc) return kBadParameter;
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return kNoSuchDevice;
  const SinkInfo& sink = pulse.devices[uDeviceID];

  PulseCaps caps{};
  caps.wMid = 0xFFFF;  // no registered manufacturer
  caps.vDriverVersion = 0x0100;
  const std::string name = CutAtCharacter(sink.description, sizeof caps.szPname - 1);
  std::memcpy(caps.szPname, name.data(), name.size());
  caps.dwFormats = 0x0FFF;  // 11.025 to 44.1 kHz, mono and stereo, 8 and 16 bits
  caps.wChannels = std::max<std::uint16_t>(1, sink.channels);
  std::memcpy(pwoc, &caps, std::min<std::size_t>(cbwoc, sizeof caps));
  return kPulseOk;
}

std::uint32_t PulseCountKnownDevices() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  pulse.devices = pulse.KnownSinks();
  pulse.devicesListed = true;
  return static_cast<std::uint32_t>(pulse.devices.size());
}

PulseResult PulseDeviceNames(std::uint32_t uDeviceID, std::string* description,
                             std::string* serverName) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return kNoSuchDevice;
  const SinkInfo& sink = pulse.devices[uDeviceID];
  if (description) *description = sink.description;
  if (serverName) *serverName = sink.name;
  return kPulseOk;
}

PulseResult PulseDeviceRate(std::uint32_t uDeviceID, std::uint32_t* samplesPerSec) {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (uDeviceID >= pulse.devices.size()) return kNoSuchDevice;
  if (!samplesPerSec) return kBadParameter;
  *samplesPerSec = pulse.devices[uDeviceID].rate;
  return kPulseOk;
}

std::uint64_t PulseDeviceChanges() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  return pulse.Poll();
}

PulseResult PulseDeviceError(PulseHandle hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return kBadHandle;
  return hwo->Failure();
}

PulseResult PulseServerState() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  if (pulse.Connected(Call())) return kPulseOk;
  return pulse.Absence() == ServerAbsence::kNotAnswering ? kServerSilent : kNoServer;
}

bool PulseServerIsPipeWire() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  const Call call;
  pa_context* context = pulse.Connected(call);
  if (!context) return false;
  struct Asking {
    PulseConnection* pulse;
    bool answered = false;
    bool pipeWire = false;
  } asking{&pulse};
  pa_operation* operation = pa_context_get_server_info(
      context,
      [](pa_context*, const pa_server_info* info, void* self) {
        auto* asking = static_cast<Asking*>(self);
        asking->pulse->Heard();
        // "PulseAudio (on PipeWire 0.3.65)"
        asking->pipeWire =
            info && info->server_name &&
            std::string_view(info->server_name).find("PipeWire") != std::string_view::npos;
        asking->answered = true;
        asking->pulse->Wake();
      },
      &asking);
  if (!operation) return false;
  pulse.WaitUntil([&] { return asking.answered; }, call);
  // An answer that comes later must not reach this call.
  if (!asking.answered) pa_operation_cancel(operation);
  pa_operation_unref(operation);
  return asking.pipeWire;
}

std::chrono::milliseconds PulsePatience() {
  PulseConnection& pulse = PulseConnection::Instance();
  PulseConnection::Lock lock(pulse);
  return pulse.Patience();
}

std::string PulseOpenReason() {
  PulseConnection::Lock lock(PulseConnection::Instance());
  return OpenReason();
}

PulseResult PulseOpenSink(PulseHandle* phwo, const std::string& serverName, const PulseFormat* pwfx,
                          Buffering buffering) {
  return Open(phwo, pwfx, buffering, [&](PulseConnection&, const Call&) { return serverName; });
}

PulseResult PulseSinkRate(PulseHandle hwo, std::uint32_t* samplesPerSec) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return kBadHandle;
  if (!samplesPerSec) return kBadParameter;
  *samplesPerSec = hwo->SinkRate();
  return kPulseOk;
}

PulseResult PulseOpen(PulseHandle* phwo, std::uint32_t uDeviceID, const PulseFormat* pwfx,
                      std::uintptr_t dwCallback, std::uintptr_t dwInstance, std::uint32_t fdwOpen) {
  if (!phwo || !pwfx) return kBadParameter;
  *phwo = nullptr;
  if (fdwOpen != kNoCallback) return kBadFlag;
  if (dwCallback != 0 || dwInstance != 0) return kBadParameter;
  return Open(phwo, pwfx, Buffering::kQuickStop,
              [&](PulseConnection& pulse, const Call& call) -> std::optional<std::string> {
                if (uDeviceID == kAnyDevice) return std::string();
                if (!pulse.devicesListed) {
                  pulse.devices = pulse.ListSinks(call).value_or(std::vector<SinkInfo>());
                  pulse.devicesListed = true;
                }
                if (uDeviceID >= pulse.devices.size()) return std::nullopt;
                return pulse.devices[uDeviceID].name;
              });
}

PulseResult PulsePrepareHeader(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const PulseResult result = CheckHeader(hwo, pwh, cbwh)) return result;
  if (!pwh->lpData) return kBadParameter;
  pwh->dwFlags |= kHeaderPrepared;
  return kPulseOk;
}

PulseResult PulseWrite(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const PulseResult result = CheckHeader(hwo, pwh, cbwh)) return result;
  const std::uint32_t flags = pwh->dwFlags.load();
  if (!(flags & kHeaderPrepared)) return kUnprepared;
  if (flags & kHeaderQueued) return kStillPlaying;
  pwh->dwFlags = (flags & ~kHeaderDone) | kHeaderQueued;
  hwo->Write(pwh);
  return kPulseOk;
}

PulseResult PulseReset(PulseHandle hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return kBadHandle;
  hwo->Reset();
  return kPulseOk;
}

PulseResult PulseUnprepareHeader(PulseHandle hwo, PulseHeader* pwh, std::uint32_t cbwh) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (const PulseResult result = CheckHeader(hwo, pwh, cbwh)) return result;
  if (pwh->dwFlags.load() & kHeaderQueued) return kStillPlaying;
  pwh->dwFlags &= ~kHeaderPrepared;
  return kPulseOk;
}

PulseResult PulseClose(PulseHandle hwo) {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (!IsOpen(hwo)) return kBadHandle;
  if (hwo->Busy()) return kStillPlaying;
  OpenDevices().erase(hwo);
  delete hwo;
  return kPulseOk;
}

}  // namespace sonavel
