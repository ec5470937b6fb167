#include "audio/pulse/pulse_backend.h"

#include <cstdint>
#include <deque>
#include <utility>

#include "audio/pipewire/pipewire_stream.h"
#include "audio/pulse/wave_out.h"
#include "audio/sound_text.h"
#include "signal/error.h"

namespace sonavel {
namespace {

constexpr std::uint32_t kLoopForever = 0xFFFFFFFFu;

// The wave-out format of samples in `format`.
PulseFormat WaveFormatOf(const SignalFormat& format) {
  PulseFormat wave{};
  wave.wFormatTag = format.encoding == SampleEncoding::kFloat32 ? kFloatFormat : kPcmFormat;
  wave.nChannels = static_cast<std::uint16_t>(format.channels);
  wave.nSamplesPerSec = static_cast<std::uint32_t>(format.sampleRate);
  wave.nAvgBytesPerSec = static_cast<std::uint32_t>(format.BytesPerSecond());
  wave.nBlockAlign = static_cast<std::uint16_t>(format.BytesPerFrame());
  wave.wBitsPerSample = static_cast<std::uint16_t>(BitsPerSample(format.encoding));
  wave.cbSize = 0;
  wave.dwChannelMask = format.channelMask;
  return wave;
}

std::string NoLongerAvailable(const std::string& description) {
  return "The sound output '" + description + "' is no longer available";
}

// The server's reason in the system's style: " (Access denied)".
std::string Reason(const std::string& reason) {
  return reason.empty() ? std::string() : " (" + reason + ")";
}

// The message for a device that failed to start, playing `format`.
std::string MessageFor(PulseResult result, const std::string& description,
                       const SignalFormat& format = kDefaultSignalFormat) {
  switch (result) {
    case kNoServer:
      return "No sound output: the sound server is not running";
    case kServerSilent:
      return "No sound output: the sound server does not answer";
    case kNoSuchDevice:
      return description.empty() ? "No sound output: the sound server has no outputs"
                                 : NoLongerAvailable(description);
    case kBadFormat:
      return "No sound output: the sound server cannot play " + SoundOf(format);
    default:
      return "No sound output: the sound server refused the stream" + Reason(PulseOpenReason());
  }
}

// The message for a device that stopped playing by itself.
std::string FailureMessage(PulseResult failure, const std::string& description) {
  switch (failure) {
    case kNoServer:
      return "The sound stopped: the sound server went away";
    case kServerSilent:
      return "The sound stopped: the sound server stopped answering";
    case kNoSuchDevice:
      return description.empty() ? "The sound stopped: the sound output went away"
                                 : NoLongerAvailable(description);
    default:
      return "The sound stopped: the sound server ended the output";
  }
}

// The description the latest listing gave the sink `name`: the name itself
// when it had none such, empty for the default sink.
std::string DescriptionOf(const std::string& name) {
  if (name.empty()) return {};
  std::string description;
  std::string serverName;
  for (std::uint32_t device = 0; PulseDeviceNames(device, &description, &serverName) == kPulseOk;
       ++device)
    if (serverName == name) return description;
  return name;
}

// Whether the latest listing has the sink `name`.
bool Listed(const std::string& name) {
  std::string serverName;
  for (std::uint32_t device = 0; PulseDeviceNames(device, nullptr, &serverName) == kPulseOk;
       ++device)
    if (serverName == name) return true;
  return false;
}

// One wave-out device playing one header, or a queue of them.
class PulseStream final : public OutputStream {
 public:
  PulseStream(PulseHandle device, std::string description)
      : device_(device), description_(std::move(description)) {}
  ~PulseStream() override {
    Stop();
    PulseClose(device_);
  }
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes, bool loop) override {
    if (written_) return;
    written_ = true;
    header_.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    header_.dwBufferLength = static_cast<std::uint32_t>(bytes.size());
    header_.dwFlags = kHeaderBeginLoop | kHeaderEndLoop;
    header_.dwLoops = loop ? kLoopForever : 1u;
    if (bytes.empty() || PulsePrepareHeader(device_, &header_, sizeof(PulseHeader)) != 0 ||
        PulseWrite(device_, &header_, sizeof(PulseHeader)) != 0)
      header_.dwFlags |= kHeaderDone;
  }

  bool StreamsBlocks(std::uint64_t) const override { return true; }

  void Queue(std::span<const std::uint8_t> bytes, bool last) override {
    if (ended_ || (written_ && blocks_.empty())) return;
    written_ = true;
    ended_ = last;
    // A deque keeps every header where it is while more are added.
    PulseHeader& header = blocks_.emplace_back();
    header.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    header.dwBufferLength = static_cast<std::uint32_t>(bytes.size());
    header.dwFlags = kHeaderDoneWhenTaken;
    if (bytes.empty() || PulsePrepareHeader(device_, &header, sizeof(PulseHeader)) != 0 ||
        PulseWrite(device_, &header, sizeof(PulseHeader)) != 0)
      header.dwFlags |= kHeaderDone;
  }

  std::size_t BlocksTaken() const override {
    std::size_t taken = 0;
    while (taken < blocks_.size() && (blocks_[taken].dwFlags.load() & kHeaderDone) != 0) ++taken;
    return taken;
  }

  void Stop() override {
    written_ = true;
    ended_ = true;
    PulseReset(device_);
    PulseUnprepareHeader(device_, &header_, sizeof(PulseHeader));
    header_.dwFlags |= kHeaderDone;
    for (PulseHeader& header : blocks_) {
      PulseUnprepareHeader(device_, &header, sizeof(PulseHeader));
      header.dwFlags |= kHeaderDone;
    }
  }

  bool Done() const override {
    if (blocks_.empty()) return (header_.dwFlags.load() & kHeaderDone) != 0;
    // Block by block: once the last has played, or every header is done
    // (the output failed or was stopped).
    return (ended_ && (blocks_.back().dwFlags.load() & kHeaderDone) != 0) ||
           (BlocksTaken() == blocks_.size() && PulseDeviceError(device_) != kPulseOk);
  }

  int OutputRate() const override {
    std::uint32_t rate = 0;
    if (PulseSinkRate(device_, &rate) != kPulseOk) return 0;
    return static_cast<int>(rate);
  }

  std::string Failure() const override {
    const PulseResult failure = PulseDeviceError(device_);
    if (failure == kPulseOk || failure == kBadHandle) return {};
    return FailureMessage(failure, description_);
  }

 private:
  PulseHandle device_;
  std::string description_;
  PulseHeader header_{};
  std::deque<PulseHeader> blocks_;
  bool written_ = false;
  bool ended_ = false;
};

// The layer's answer about the server, in the seam's words.
ServerReach ReachOf(PulseResult state) {
  if (state == kNoServer) return ServerReach::kAbsent;
  if (state == kServerSilent) return ServerReach::kSilent;
  return ServerReach::kAnswers;
}

}  // namespace

ServerReach PulseBackend::ListedReach() {
  return ReachOf(PulseListError());
}

ServerReach PulseBackend::ReachNow() {
  return ReachOf(PulseServerState());
}

std::vector<OutputInfo> PulseBackend::KnownOutputs() {
  std::vector<OutputInfo> outputs(PulseCountKnownDevices());
  for (std::uint32_t device = 0; device < outputs.size(); ++device) {
    PulseDeviceNames(device, &outputs[device].description, &outputs[device].name);
    std::uint32_t rate = 0;
    if (PulseDeviceRate(device, &rate) == kPulseOk)
      outputs[device].sampleRate = static_cast<int>(rate);
  }
  return outputs;
}

std::optional<std::string> PulseBackend::ListedName(std::uint32_t number) {
  std::string name;
  if (PulseDeviceNames(number, nullptr, &name) != kPulseOk) return std::nullopt;
  return name;
}

std::uint64_t PulseBackend::Changes() {
  return PulseDeviceChanges();
}

void PulseBackend::SetPatience(std::chrono::milliseconds patience) {
  PulseSetPatience(static_cast<std::uint32_t>(patience.count()));
}

void PulseBackend::WaitForQuiet() {
  PulseWaitForQuiet();
}

std::string PulseBackend::Unavailable() {
  const PulseResult state = PulseServerState();
  return state == kPulseOk ? std::string() : MessageFor(state, {});
}

std::vector<OutputInfo> PulseBackend::ListOutputs() {
  std::vector<OutputInfo> outputs(PulseCountDevices());
  for (std::uint32_t device = 0; device < outputs.size(); ++device) {
    PulseDeviceNames(device, &outputs[device].description, &outputs[device].name);
    std::uint32_t rate = 0;
    if (PulseDeviceRate(device, &rate) == kPulseOk)
      outputs[device].sampleRate = static_cast<int>(rate);
  }
  return outputs;
}

std::unique_ptr<OutputStream> PulseBackend::Open(const std::string& name,
                                                 const SignalFormat& format) {
  // On PipeWire a stream that must stop at once plays in its graph directly:
  // through the pulse service a stop waits for the service's queue and step
  // on top of the graph's. A sink it does not know, or a stream it does not
  // take, plays (or fails) here, as the pulse service answers.
  if (buffering_ == Buffering::kQuickStop && (name.empty() || Listed(name)) &&
      PulseServerIsPipeWire()) {
    const std::string description = DescriptionOf(name);
    StoppedMessages messages{
        FailureMessage(kNoServer, description), FailureMessage(kServerSilent, description),
        FailureMessage(kNoSuchDevice, description), FailureMessage(kPulseFailed, description)};
    if (std::unique_ptr<OutputStream> stream =
            OpenPipeWireStream(name, format, std::move(messages), PulsePatience()))
      return stream;
  }
  const PulseFormat wave = WaveFormatOf(format);
  PulseHandle device = nullptr;
  const PulseResult result = PulseOpenSink(&device, name, &wave, buffering_);
  std::string description = DescriptionOf(name);
  if (result != kPulseOk) throw Error(MessageFor(result, description, format));
  return std::make_unique<PulseStream>(device, std::move(description));
}

}  // namespace sonavel
