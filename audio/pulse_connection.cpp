/*
 * Keeps one connection to the sound server on a libpulse main-loop thread and turns its
 * asynchronous answers into waits that give up in time. Callers hold the main-loop lock; callbacks
 * on the loop's thread store their results and signal, and the woken caller tests its condition
 * again. Listing sinks first gets a ready context, then sends the request and waits for it, all
 * against the deadline of the same call.
 */
#include "audio/pulse_connection.h"

#include <pulse/rtclock.h>

#include <algorithm>

#include "audio/wave_out.h"

namespace sonavel {

namespace {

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

// Lives on the stack of the listing call, so its request must have ended or been cancelled before
// it goes. libpulse calls back once per sink with eol 0, then once more with eol positive at the
// end of the list or negative on an error.
struct SinkListing {
  PulseConnection* connection;
  std::vector<SinkInfo> sinks;
  bool complete = false;

  static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* listing = static_cast<SinkListing*>(self);
    if (eol != 0) {
      // An error leaves this false, so a partly received list is not taken for a whole one.
      listing->complete = eol > 0;
      listing->connection->Wake();
      return;
    }
    listing->connection->Heard();
    SinkInfo sink;
    sink.name = info->name ? info->name : "";
    sink.description = info->description && *info->description ? info->description : sink.name;
    sink.channels = info->sample_spec.channels;
    listing->sinks.push_back(std::move(sink));
  }
};

}  // namespace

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

std::chrono::steady_clock::time_point PulseConnection::GiveUpTime(const Call& call) const {
  // An answer heard during the call extends the wait, but not past the call's own limit; one from
  // before the call does not shorten it. If the limit were 300 ms and the server wait 100 ms, an
  // answer 80 ms into the call would put the deadline at 180 ms, and one at 250 ms would leave it
  // at 300 ms.
  return std::min(call.start + kCallLimit, std::max(call.start, lastAnswer_) + kServerWait);
}

// Sleeps until one signal, whatever its cause, so true only means that time is left and the
// condition must be tested again.
bool PulseConnection::WaitOnce(const Call& call) {
  const auto left = GiveUpTime(call) - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return false;
  // Rounded up, so 1500 ns becomes 2 microseconds and the timer does not fire just short of the
  // deadline.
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
  // Releases the lock while asleep, which lets the callbacks run.
  pa_threaded_mainloop_wait(loop_);
  // The event points at the timer in this stack frame, so it must go before the return.
  api->time_free(event);
  // Answers that came meanwhile may have put off giving up.
  return !timer.fired || std::chrono::steady_clock::now() < GiveUpTime(call);
}

void PulseConnection::OnContextState(pa_context*, void* self) {
  static_cast<PulseConnection*>(self)->Wake();
}

void PulseConnection::DropContext() {
  // Disconnecting changes the state, which would otherwise call back into this object.
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

pa_context* PulseConnection::Connected(const Call& call) {
  if (context_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) DropContext();
  if (!context_) {
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Sonavel");
    if (!context_) return nullptr;
    pa_context_set_state_callback(context_, &PulseConnection::OnContextState, this);
    // Never start a server: without one, the layer simply has no devices.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      DropContext();
      return nullptr;
    }
  }
  WaitUntil(
      [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      },
      call);
  // A context still connecting when time runs out is kept, and the next call goes on waiting for
  // it.
  return pa_context_get_state(context_) == PA_CONTEXT_READY ? context_ : nullptr;
}

std::optional<std::vector<SinkInfo>> PulseConnection::ListSinks(const Call& call) {
  // A context that lost its server only finds out on its next request; then
  // the request is tried again on a fresh connection while time is left.
  for (;;) {
    pa_context* context = Connected(call);
    if (!context) return std::nullopt;
    SinkListing listing{this, {}, false};
    pa_operation* operation =
        pa_context_get_sink_info_list(context, &SinkListing::OnSink, &listing);
    if (!operation) return std::nullopt;
    const bool ended =
        WaitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, call);
    // A late answer would otherwise write into the listing after it has left the stack.
    if (!ended) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (listing.complete) return std::move(listing.sinks);
    // Only a request that ended because the context failed is retried; Connected then replaces
    // that context.
    if (!ended || PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) return std::nullopt;
  }
}

}  // namespace sonavel
