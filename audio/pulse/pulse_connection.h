#pragma once

// The process's one connection to the sound server and the libpulse main-loop
// thread that runs every server callback. Created on first use and kept for
// the life of the process. While connected it follows the server's sinks and
// default sink; after the server went away it connects again on demand, and
// now and then when polled (a server is never started).
//
// Every member (and every libpulse call on a context or stream) needs the
// main-loop lock, taken with PulseConnection::Lock from outside the main-loop
// thread. Callbacks run on the main-loop thread with the lock already held.
// New connections are only made from callers' threads, never from the
// main-loop thread, so that the server's address is read where the caller
// set it.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// How long a call waits for the server's next answer, and in all: a call
// waits while the server keeps answering, however slowly on a busy machine,
// and gives up once the server has been silent for the patience set
// (kServerWait unless set otherwise), or at the call limit from its start
// (kCallLimit, or the patience when that is longer). So a hung server
// costs a call about the patience and a missing one nothing. A window, which
// must never be held up, keeps kServerWait; a command line can wait as long
// as its user would.
inline constexpr std::chrono::milliseconds kServerWait{100};
inline constexpr std::chrono::milliseconds kCallLimit{1000};
// How often a lost server is looked for again when polled.
inline constexpr std::chrono::milliseconds kReconnectPause{250};

// One call's claim on the server's time.
struct Call {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

struct SinkInfo {
  std::string name;         // the server's name, for connecting a stream
  std::string description;  // what a desktop's sound settings show, whole
  std::uint8_t channels = 0;
  std::uint32_t rate = 0;  // the sink's own rate: a stream at another one is resampled
  bool operator==(const SinkInfo&) const = default;
};

// Why there is no usable connection.
enum class ServerAbsence { kNotRunning, kNotAnswering };

class PulseConnection {
 public:
  static PulseConnection& Instance();

  class Lock {
   public:
    explicit Lock(PulseConnection& connection);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(loop_); }

  // How long calls wait for a silent server from now on (see kServerWait).
  void SetPatience(std::chrono::milliseconds wait);
  std::chrono::milliseconds Patience() const { return serverWait_; }

  // For callbacks: the server answered; Wake also wakes the thread waiting
  // in WaitUntil.
  void Heard() { lastAnswer_ = std::chrono::steady_clock::now(); }
  void Wake();

  // Waits, with the lock released meanwhile, until done() holds or the call
  // gives up; returns done(). done() is evaluated with the lock held and
  // re-evaluated after every Wake.
  template <class Done>
  bool WaitUntil(Done done, const Call& call) {
    while (!done()) {
      if (!WaitOnce(call)) return done();
    }
    return true;
  }

  // The context, once connected; connects first when there is none or the
  // last one failed. Null when the server cannot be reached in the call's
  // time (the connection attempt goes on in the background); Absence() then
  // tells why.
  pa_context* Connected(const Call& call);
  ServerAbsence Absence() const;

  // The server's sinks, its default sink first, then the others in the
  // server's order; asks the server. Nothing when it did not answer in the
  // call's time.
  std::optional<std::vector<SinkInfo>> ListSinks(const Call& call);
  // The same as last heard from the server, without asking: empty while
  // there is no server.
  const std::vector<SinkInfo>& KnownSinks() const { return known_; }

  // Looks for a lost server again, at most every kReconnectPause; never
  // waits. Returns the change count, which moves whenever the known sinks
  // change (one added, removed or renamed, another default, the server gone
  // or back).
  std::uint64_t Poll();

  // Stopped streams fade out on their own (audio/fading_stream.h) and count
  // themselves here until their fade has sounded and they are gone.
  void FadeBegun() { ++fading_; }
  void FadeEnded() {
    --fading_;
    Wake();
  }
  // Waits, with the lock released meanwhile, until no stopped stream is
  // still fading: so that a new stream's first samples sound alone, exactly
  // as they are, and a process that ends lets its last fade sound. Gives up
  // as a call would on a server that does not answer.
  void WaitForQuiet();

  // The sinks of the latest device listing: device numbers index this.
  std::vector<SinkInfo> devices;
  bool devicesListed = false;
  // Why the latest listing that asked the server heard nothing from it.
  std::optional<ServerAbsence> listingFailure;

 private:
  PulseConnection();
  // When the call gives up, as things stand.
  std::chrono::steady_clock::time_point GiveUpTime(const Call& call) const;
  // Blocks until a Wake or the call gives up; false once it has.
  bool WaitOnce(const Call& call);
  void StartContext();
  void DropContext();
  bool ContextGood() const;
  // Asks for the sinks and the default sink; Known() follows once both came.
  void Refresh();
  void RefreshDone();
  void SetKnown(std::vector<SinkInfo> sinks);
  static void OnContextState(pa_context* context, void* self);
  static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                      void* self);
  static void OnServerInfo(pa_context* context, const pa_server_info* info, void* self);
  static void OnSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  std::chrono::milliseconds serverWait_ = kServerWait;
  std::chrono::milliseconds callLimit_ = kCallLimit;
  std::chrono::steady_clock::time_point lastAnswer_;
  std::chrono::steady_clock::time_point nextAttempt_;
  int fading_ = 0;

  // The refresh in flight: how many answers are still due, what came so far,
  // and whether another refresh was asked for meanwhile.
  int refreshPending_ = 0;
  bool refreshAgain_ = false;
  std::uint64_t refreshes_ = 0;  // completed ones
  std::string refreshDefault_;
  std::vector<SinkInfo> refreshSinks_;

  std::vector<SinkInfo> known_;
  std::uint64_t changes_ = 0;
};

// Lets go of an operation whose completion nobody waits for (null: none).
inline void Unref(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

// The sinks in list order: `defaultName`'s sink first, the rest as given.
std::vector<SinkInfo> DefaultFirst(std::vector<SinkInfo> sinks, const std::string& defaultName);

}  // namespace sonavel
