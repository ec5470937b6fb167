#include "audio/pulse/pulse_backend.h"

#include <cstdint>
#include <utility>

#include "audio/pulse/wave_out.h"
#include "audio/sound_text.h"
#include "signal/error.h"

namespace sonavel {
namespace {

constexpr DWORD kLoopForever = 0xFFFFFFFFu;

// The wave-out format of samples in `format`.
WAVEFORMATEX WaveFormatOf(const SignalFormat& format) {
  WAVEFORMATEX wave{};
  wave.wFormatTag =
      format.encoding == SampleEncoding::kFloat32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(format.channels);
  wave.nSamplesPerSec = static_cast<DWORD>(format.sampleRate);
  wave.nAvgBytesPerSec = static_cast<DWORD>(format.BytesPerSecond());
  wave.nBlockAlign = static_cast<WORD>(format.BytesPerFrame());
  wave.wBitsPerSample = static_cast<WORD>(BitsPerSample(format.encoding));
  wave.cbSize = 0;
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
      return "No sound output: the sound server refused the stream" +
             Reason(waveOutGetOpenReason());
  }
}

// The message for a device that stopped playing by itself.
std::string FailureMessage(MMRESULT failure, const std::string& description) {
  switch (failure) {
    case MMSYSERR_NODRIVER:
      return "The sound stopped: the sound server went away";
    case MMSYSERR_NOTENABLED:
      return "The sound stopped: the sound server stopped answering";
    case MMSYSERR_BADDEVICEID:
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
  for (UINT device = 0; waveOutGetDevNames(device, &description, &serverName) == MMSYSERR_NOERROR;
       ++device)
    if (serverName == name) return description;
  return name;
}

// One wave-out device playing one header.
class PulseStream final : public OutputStream {
 public:
  PulseStream(HWAVEOUT device, std::string description)
      : device_(device), description_(std::move(description)) {}
  ~PulseStream() override {
    Stop();
    waveOutClose(device_);
  }
  PulseStream(const PulseStream&) = delete;
  PulseStream& operator=(const PulseStream&) = delete;

  void Write(std::span<const std::uint8_t> bytes, bool loop) override {
    if (written_) return;
    written_ = true;
    header_.lpData = reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data()));
    header_.dwBufferLength = static_cast<DWORD>(bytes.size());
    header_.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    header_.dwLoops = loop ? kLoopForever : 1u;
    if (bytes.empty() || waveOutPrepareHeader(device_, &header_, sizeof(WAVEHDR)) != 0 ||
        waveOutWrite(device_, &header_, sizeof(WAVEHDR)) != 0)
      header_.dwFlags |= WHDR_DONE;
  }

  void Stop() override {
    written_ = true;
    waveOutReset(device_);
    waveOutUnprepareHeader(device_, &header_, sizeof(WAVEHDR));
    header_.dwFlags |= WHDR_DONE;
  }

  bool Done() const override { return (header_.dwFlags.load() & WHDR_DONE) != 0; }

  int OutputRate() const override {
    DWORD rate = 0;
    if (waveOutGetSinkRate(device_, &rate) != MMSYSERR_NOERROR) return 0;
    return static_cast<int>(rate);
  }

  std::string Failure() const override {
    const MMRESULT failure = waveOutGetError(device_);
    if (failure == MMSYSERR_NOERROR || failure == MMSYSERR_INVALHANDLE) return {};
    return FailureMessage(failure, description_);
  }

 private:
  HWAVEOUT device_;
  std::string description_;
  WAVEHDR header_{};
  bool written_ = false;
};

}  // namespace

std::string PulseBackend::Unavailable() {
  const MMRESULT state = waveOutGetServerState();
  return state == MMSYSERR_NOERROR ? std::string() : MessageFor(state, {});
}

std::vector<OutputInfo> PulseBackend::ListOutputs() {
  std::vector<OutputInfo> outputs(waveOutGetNumDevs());
  for (UINT device = 0; device < outputs.size(); ++device) {
    waveOutGetDevNames(device, &outputs[device].description, &outputs[device].name);
    DWORD rate = 0;
    if (waveOutGetDevRate(device, &rate) == MMSYSERR_NOERROR)
      outputs[device].sampleRate = static_cast<int>(rate);
  }
  return outputs;
}

std::unique_ptr<OutputStream> PulseBackend::Open(const std::string& name,
                                                 const SignalFormat& format) {
  const WAVEFORMATEX wave = WaveFormatOf(format);
  HWAVEOUT device = nullptr;
  const MMRESULT result = waveOutOpenSink(&device, name, &wave, buffering_);
  std::string description = DescriptionOf(name);
  if (result != MMSYSERR_NOERROR) throw Error(MessageFor(result, description, format));
  return std::make_unique<PulseStream>(device, std::move(description));
}

}  // namespace sonavel
