#include "audio/pulse/pulse_connection.h"

#include <pulse/rtclock.h>

#include <algorithm>

namespace sonavel {

namespace {

using Clock = std::chrono::steady_clock;

// A timer on the main loop that wakes the waiting thread when its call would
// give up.
struct GiveUpTimer {
  pa_threaded_mainloop* loop;
  bool fired = false;

  static void OnFire(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
    auto* timer = static_cast<GiveUpTimer*>(self);
    timer->fired = true;
    pa_threaded_mainloop_signal(timer->loop, 0);
  }
};

}  // namespace

std::vector<SinkInfo> DefaultFirst(std::vector<SinkInfo> sinks, const std::string& defaultName) {
  const auto it = std::find_if(sinks.begin(), sinks.end(),
                               [&](const SinkInfo& sink) { return sink.name == defaultName; });
  if (it != sinks.end()) std::rotate(sinks.begin(), it, it + 1);
  return sinks;
}

PulseConnection& PulseConnection::Instance() {
  // Never destroyed: the main-loop thread may run until the process ends.
  static PulseConnection* const instance = new PulseConnection();
  return *instance;
}

PulseConnection::PulseConnection() : loop_(pa_threaded_mainloop_new()) {
  pa_threaded_mainloop_set_name(loop_, "sonavel-audio");
  pa_threaded_mainloop_start(loop_);
}

PulseConnection::Lock::Lock(PulseConnection& connection) : loop_(connection.loop_) {
  pa_threaded_mainloop_lock(loop_);
}

PulseConnection::Lock::~Lock() {
  pa_threaded_mainloop_unlock(loop_);
}

void PulseConnection::Wake() {
  pa_threaded_mainloop_signal(loop_, 0);
}

void PulseConnection::SetPatience(std::chrono::milliseconds wait) {
  serverWait_ = wait;
  callLimit_ = std::max(kCallLimit, wait);
}

Clock::time_point PulseConnection::GiveUpTime(const Call& call) const {
  return std::min(call.start + callLimit_, std::max(call.start, lastAnswer_) + serverWait_);
}

bool PulseConnection::WaitOnce(const Call& call) {
  const auto left = GiveUpTime(call) - Clock::now();
  if (left <= Clock::duration::zero()) return false;
  const auto usec = std::chrono::ceil<std::chrono::microseconds>(left).count();

  GiveUpTimer timer{loop_, false};
  pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
  pa_time_event* event = nullptr;
  if (context_) {
    // On the monotonic clock, which only a context offers.
    event = pa_context_rttime_new(context_, pa_rtclock_now() + static_cast<pa_usec_t>(usec),
                                  &GiveUpTimer::OnFire, &timer);
  } else {
    struct timeval when;
    pa_timeval_add(pa_gettimeofday(&when), static_cast<pa_usec_t>(usec));
    event = api->time_new(api, &when, &GiveUpTimer::OnFire, &timer);
  }
  pa_threaded_mainloop_wait(loop_);
  api->time_free(event);
  // Answers that came meanwhile may have put off giving up.
  return !timer.fired || Clock::now() < GiveUpTime(call);
}

void PulseConnection::WaitForQuiet() {
  WaitUntil([this] { return fading_ == 0; }, Call());
}

bool PulseConnection::ContextGood() const {
  return context_ && PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

void PulseConnection::StartContext() {
  nextAttempt_ = Clock::now() + kReconnectPause;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Sonavel");
  if (!context_) return;
  pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
  pa_context_set_subscribe_callback(context_, &PulseConnection::OnEvent, this);
  // Never start a server: without one, there are simply no devices. A
  // failure here leaves the context failed, with the reason in its errno.
  pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
}

void PulseConnection::DropContext() {
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
  refreshPending_ = 0;
  refreshAgain_ = false;
}

void PulseConnection::OnContextState(pa_context* context, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  const pa_context_state_t state = pa_context_get_state(context);
  if (state == PA_CONTEXT_READY) {
    connection->Heard();
    Unref(pa_context_subscribe(context,
                               static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK |
                                                                   PA_SUBSCRIPTION_MASK_SERVER),
                               nullptr, nullptr));
    connection->Refresh();
  } else if (!PA_CONTEXT_IS_GOOD(state)) {
    // The server went away (or never came): its sinks with it. Operations in
    // flight are cancelled without their callbacks.
    connection->refreshPending_ = 0;
    connection->refreshAgain_ = false;
    connection->SetKnown({});
  }
  connection->Wake();
}

void PulseConnection::OnEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t,
                              void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  connection->Heard();
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    connection->Refresh();
  }
}

void PulseConnection::Refresh() {
  if (refreshPending_ > 0) {
    refreshAgain_ = true;
    return;
  }
  if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
  refreshDefault_.clear();
  refreshSinks_.clear();
  pa_operation* server = pa_context_get_server_info(context_, &OnServerInfo, this);
  pa_operation* sinks = pa_context_get_sink_info_list(context_, &OnSinkInfo, this);
  refreshPending_ = (server ? 1 : 0) + (sinks ? 1 : 0);
  Unref(server);
  Unref(sinks);
}

void PulseConnection::OnServerInfo(pa_context*, const pa_server_info* info, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  connection->Heard();
  if (info && info->default_sink_name) connection->refreshDefault_ = info->default_sink_name;
  connection->RefreshDone();
}

void PulseConnection::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
  auto* connection = static_cast<PulseConnection*>(self);
  connection->Heard();
  if (eol != 0) {
    connection->RefreshDone();
    return;
  }
  SinkInfo sink;
  sink.name = info->name ? info->name : "";
  sink.description = info->description && *info->description ? info->description : sink.name;
  sink.channels = info->sample_spec.channels;
  sink.rate = info->sample_spec.rate;
  connection->refreshSinks_.push_back(std::move(sink));
}

void PulseConnection::RefreshDone() {
  if (refreshPending_ == 0 || --refreshPending_ > 0) return;
  SetKnown(DefaultFirst(std::move(refreshSinks_), refreshDefault_));
  refreshSinks_.clear();
  ++refreshes_;
  if (refreshAgain_) {
    refreshAgain_ = false;
    Refresh();
  }
  Wake();
}

void PulseConnection::SetKnown(std::vector<SinkInfo> sinks) {
  if (sinks == known_) return;
  known_ = std::move(sinks);
  ++changes_;
}

std::uint64_t PulseConnection::Poll() {
  if (!ContextGood() && Clock::now() >= nextAttempt_) {
    if (context_) DropContext();
    StartContext();
  }
  return changes_;
}

pa_context* PulseConnection::Connected(const Call& call) {
  if (context_ && !ContextGood()) DropContext();
  if (!context_) StartContext();
  if (!context_) return nullptr;
  WaitUntil(
      [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      call);
  return pa_context_get_state(context_) == PA_CONTEXT_READY ? context_ : nullptr;
}

ServerAbsence PulseConnection::Absence() const {
  if (ContextGood()) return ServerAbsence::kNotAnswering;
  return ServerAbsence::kNotRunning;
}

std::optional<std::vector<SinkInfo>> PulseConnection::ListSinks(const Call& call) {
  // A context that lost its server only finds out on its next request; then
  // the request is tried again on a fresh connection while time is left.
  for (;;) {
    pa_context* context = Connected(call);
    if (!context) return std::nullopt;
    // An answer already on its way may predate the call: wait for one asked
    // for now.
    const std::uint64_t wanted = refreshes_ + (refreshPending_ > 0 ? 2 : 1);
    Refresh();
    const bool answered = WaitUntil([&] { return refreshes_ >= wanted || !ContextGood(); }, call);
    if (refreshes_ >= wanted) return known_;
    if (answered && !ContextGood() && Clock::now() < call.start + callLimit_) continue;
    return std::nullopt;
  }
}

}  // namespace sonavel
