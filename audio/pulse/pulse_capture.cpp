#include "audio/pulse/pulse_capture.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

#include "audio/pulse/pulse_connection.h"
#include "signal/error.h"

namespace sonavel {
namespace {

// Pieces of about this length reach the process, so an arrival is known to
// about this much. A server that runs its whole graph in steps of the
// smallest latency its streams ask for (PipeWire) takes this as one step:
// steps of a few milliseconds are missed now and then on a busy machine,
// leaving gaps in what is measured. The output measured keeps as much ahead
// (Buffering::kSteady).
constexpr double kPieceSeconds = 0.04;

struct SourceListing {
  std::vector<InputInfo> sources;
  std::string defaultName;
  int pending = 2;
};

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* listing = static_cast<SourceListing*>(data);
  if (eol != 0) {
    --listing->pending;
    PulseConnection::Instance().Heard();
    PulseConnection::Instance().Wake();
    return;
  }
  listing->sources.push_back({info->name, info->description ? info->description : info->name});
}

void OnServerInfo(pa_context*, const pa_server_info* info, void* data) {
  auto* listing = static_cast<SourceListing*>(data);
  if (info != nullptr && info->default_source_name != nullptr)
    listing->defaultName = info->default_source_name;
  --listing->pending;
  PulseConnection::Instance().Heard();
  PulseConnection::Instance().Wake();
}

std::string Absent(ServerAbsence absence) {
  return absence == ServerAbsence::kNotRunning ? "No sound input: the sound server is not running"
                                               : "No sound input: the sound server does not answer";
}

}  // namespace

std::vector<InputInfo> ListInputs() {
  PulseConnection& connection = PulseConnection::Instance();
  const Call call;
  // Owned by the callbacks until both answered: a server that never does
  // keeps it.
  auto* listing = new SourceListing;
  {
    PulseConnection::Lock lock(connection);
    pa_context* context = connection.Connected(call);
    if (context == nullptr) {
      delete listing;
      throw Error(Absent(connection.Absence()));
    }
    Unref(pa_context_get_server_info(context, OnServerInfo, listing));
    Unref(pa_context_get_source_info_list(context, OnSourceInfo, listing));
    if (!connection.WaitUntil([&] { return listing->pending == 0; }, call))
      throw Error(Absent(ServerAbsence::kNotAnswering));
  }
  std::vector<InputInfo> sources = std::move(listing->sources);
  const std::string defaultName = listing->defaultName;
  delete listing;
  const auto it = std::find_if(sources.begin(), sources.end(),
                               [&](const InputInfo& s) { return s.name == defaultName; });
  if (it != sources.end()) std::rotate(sources.begin(), it, it + 1);
  if (sources.empty()) throw Error("No sound input: no input devices found");
  return sources;
}

std::vector<InputInfo> PulseInputBackend::ListInputs() {
  return sonavel::ListInputs();
}

std::unique_ptr<Capture> PulseInputBackend::Open(const std::string& name, unsigned rate,
                                                 unsigned channels) {
  return std::make_unique<PulseCapture>(name, rate, channels);
}

PulseCapture::PulseCapture(const std::string& sourceName, unsigned rate, unsigned channels)
    : name_(sourceName), rate_(rate), recording_(channels) {
  PulseConnection& connection = PulseConnection::Instance();
  const Call call;
  PulseConnection::Lock lock(connection);
  pa_context* context = connection.Connected(call);
  if (context == nullptr) throw Error(Absent(connection.Absence()));
  const pa_sample_spec sampleSpec{PA_SAMPLE_S16LE, rate, static_cast<std::uint8_t>(channels)};
  // A server that resamples for the recording does it at its best, so that
  // what it adds of its own stays out of the measurement (PipeWire reads
  // this; PulseAudio leaves it).
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, "resample.quality", "10");
  stream_ =
      pa_stream_new_with_proplist(context, "Sonavel measurement", &sampleSpec, nullptr, properties);
  pa_proplist_free(properties);
  if (stream_ == nullptr) throw Error("The input '" + name_ + "' cannot be opened");
  pa_stream_set_state_callback(stream_, OnState, this);
  pa_stream_set_read_callback(stream_, OnReadable, this);
  pa_buffer_attr attributes;
  std::memset(&attributes, 0xff, sizeof attributes);
  attributes.fragsize =
      static_cast<std::uint32_t>(kPieceSeconds * rate) * static_cast<std::uint32_t>(2 * channels);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_, sourceName.c_str(), &attributes, flags) < 0) {
    Close();
    throw Error("The input '" + name_ + "' cannot be opened");
  }
  connection.WaitUntil(
      [this] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      },
      call);
  if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
    Close();
    throw Error("The input '" + name_ + "' cannot be opened");
  }
}

PulseCapture::~PulseCapture() {
  PulseConnection::Lock lock(PulseConnection::Instance());
  Close();
}

void PulseCapture::Close() {
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseCapture::OnState(pa_stream* stream, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) capture->failed_ = true;
  PulseConnection::Instance().Heard();
  PulseConnection::Instance().Wake();
}

void PulseCapture::OnReadable(pa_stream* stream, std::size_t, void* self) {
  auto* capture = static_cast<PulseCapture*>(self);
  const void* data = nullptr;
  std::size_t bytes = 0;
  while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) == 0) {
    if (bytes == 0) break;
    // A null piece is a hole the server left.
    capture->recording_.Append(static_cast<const std::int16_t*>(data), bytes / sizeof(std::int16_t),
                               Clock::now());
    pa_stream_drop(stream);
  }
}

std::int64_t PulseCapture::Frames() const {
  PulseConnection::Lock lock(PulseConnection::Instance());
  return recording_.Frames();
}

PulseCapture::Clock::time_point PulseCapture::ArrivalOf(std::int64_t index) const {
  PulseConnection::Lock lock(PulseConnection::Instance());
  return recording_.ArrivalOf(index);
}

std::vector<std::int16_t> PulseCapture::Samples() const {
  PulseConnection::Lock lock(PulseConnection::Instance());
  return recording_.Samples();
}

std::string PulseCapture::Failure() const {
  PulseConnection::Lock lock(PulseConnection::Instance());
  if (failed_) return "The input '" + name_ + "' stopped recording";
  if (stream_ != nullptr && recording_.SilentFor(kInputStallLimit, Clock::now()))
    return StalledMessage(name_);
  return "";
}

std::vector<std::int16_t> PulseCapture::Stop() {
  PulseConnection::Lock lock(PulseConnection::Instance());
  Close();
  return recording_.Take();
}

}  // namespace sonavel
