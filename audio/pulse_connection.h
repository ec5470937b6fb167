#pragma once

// The process's one connection to the sound server and the libpulse main-loop
// thread that runs every server callback. Created on first use and kept for
// the life of the process; it reconnects on demand after the server went away.
//
// Every member (and every libpulse call on a context or stream) needs the
// main-loop lock, taken with PulseConnection::Lock from outside the main-loop
// thread. Callbacks run on the main-loop thread with the lock already held.

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

// One call's claim on the server's time (see kServerWait and kCallLimit in
// wave_out.h): it waits while the server keeps answering and gives up once the
// server has been silent for kServerWait, or at kCallLimit from its start.
struct Call {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

struct SinkInfo {
  std::string name;         // the server's name, for connecting a stream
  std::string description;  // what a desktop's sound settings show
  std::uint8_t channels = 0;
};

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
  // time (the connection attempt goes on in the background).
  pa_context* Connected(const Call& call);

  // The server's sinks in its own order; nothing when it did not answer in
  // the call's time.
  std::optional<std::vector<SinkInfo>> ListSinks(const Call& call);

  // The sinks of the latest waveOutGetNumDevs: device numbers index this.
  std::vector<SinkInfo> devices;
  bool devicesListed = false;

 private:
  PulseConnection();
  // When the call gives up, as things stand.
  std::chrono::steady_clock::time_point GiveUpTime(const Call& call) const;
  // Blocks until a Wake or the call gives up; false once it has.
  bool WaitOnce(const Call& call);
  void DropContext();
  static void OnContextState(pa_context* context, void* self);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
  std::chrono::steady_clock::time_point lastAnswer_;
};

}  // namespace sonavel
