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

using Deadline = std::chrono::steady_clock::time_point;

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

  // Wakes the thread waiting in WaitUntil; for callbacks.
  void Wake();

  // Waits, with the lock released meanwhile, until done() holds or the
  // deadline passes; returns done(). done() is evaluated with the lock held
  // and re-evaluated after every Wake.
  template <class Done>
  bool WaitUntil(Done done, Deadline deadline) {
    while (!done()) {
      if (!WaitOnce(deadline)) return done();
    }
    return true;
  }

  // The context, once connected; connects first when there is none or the
  // last one failed. Null when the server cannot be reached by the deadline
  // (the connection attempt goes on in the background).
  pa_context* Connected(Deadline deadline);

  // The server's sinks in its own order; nothing when it did not answer by
  // the deadline.
  std::optional<std::vector<SinkInfo>> ListSinks(Deadline deadline);

  // The sinks of the latest waveOutGetNumDevs: device numbers index this.
  std::vector<SinkInfo> devices;
  bool devicesListed = false;

 private:
  PulseConnection();
  // Blocks until a Wake or the deadline; false once the deadline has passed.
  bool WaitOnce(Deadline deadline);
  void DropContext();
  static void OnContextState(pa_context* context, void* self);

  pa_threaded_mainloop* loop_;
  pa_context* context_ = nullptr;
};

}  // namespace sonavel
