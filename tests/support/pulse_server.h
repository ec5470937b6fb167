#pragma once

// A private sound server for tests that need real sound.
//
//   sonavel::test::PulseServer server;        // starts it; throws if it cannot
//   ... server.Sinks()[0].name, server.DefaultSink().description ...
//   sonavel::test::MonitorRecorder recorder(server, server.DefaultSink().name);
//   ... play ..., recorder.WaitForCount(n, 10s), recorder.Samples() ...
//
// The server is a PulseAudio daemon of its own: own directory under /tmp
// (runtime dir, socket, configuration, log), no D-Bus, no autospawn, never
// exits when idle, started with -n and its own script. It has null sinks
// (default: two, 44100 Hz s16le mono unless a sink asks for another format,
// loaded with norewinds=1 unless a sink
// rewinds, so that a stream played at full volume in the
// sink's format reaches the sink's monitor bit for bit).
//
// While a PulseServer exists, PULSE_SERVER and PULSE_CLIENTCONFIG point every
// libpulse client of this process, and every child process started meanwhile,
// at it (autospawn off). They keep pointing at it after Stop or Kill, so that
// clients then find no server; the destructor restores them. Use one
// PulseServer (or NoPulseServer) at a time.
//
// The destructor stops the daemon, also when a test fails; should the test
// process die, the daemon gets SIGKILL (parent-death signal, tied to the
// thread that constructed the PulseServer: construct it on the test's thread).
// Works as root.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/scoped_environment.h"

namespace sonavel::test {

struct NullSink {
  std::string name;         // the server's sink name; its monitor is name + ".monitor"
  std::string description;  // what device lists show
  int rate = 44100;
  std::string format = "s16le";  // as pactl names it: s24le, s32le, float32le, ...
  int channels = 1;
  // A plain null sink, as a desktop's would be: it renders ahead and rewinds
  // when a stream starts, which its monitor's recorders can see.
  bool rewinds = false;
  // The server's names of the channels' positions, separated by commas; empty
  // for mono or front left and right.
  std::string channelMap = {};
};

struct PulseServerOptions {
  std::vector<NullSink> sinks = {{"sonavel_test_a", "Sonavel Test Output A"},
                                 {"sonavel_test_b", "Sonavel Test Output B"}};
  // Index into sinks of the server's default sink: by default the second one,
  // so that "the default" and "the first" can be told apart.
  std::size_t defaultSink = 1;
};

class PulseServer {
 public:
  // Starts the daemon and returns once it serves its sinks. Throws
  // std::runtime_error (with the daemon's log) when it does not within 30 s.
  explicit PulseServer(PulseServerOptions options = {});
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  const std::vector<NullSink>& Sinks() const { return options_.sinks; }
  const NullSink& DefaultSink() const { return options_.sinks.at(options_.defaultSink); }
  // The server string, e.g. "unix:/tmp/sonavel-pulse-XXXXXX/native".
  const std::string& Address() const { return address_; }
  pid_t Pid() const { return pid_; }
  bool Running() const { return pid_ > 0; }

  // Ends the daemon with SIGTERM (SIGKILL after 10 s) and waits for it.
  void Stop();
  // Kills the daemon with SIGKILL, as a crash would, and waits for it.
  void Kill();
  // Freezes (SIGSTOP) and thaws (SIGCONT) the daemon: a hung server.
  void Pause();
  void Resume();

  // Adds a null sink (as at start) while the server runs; RemoveSink removes
  // one, as unplugging a device would; SetDefaultSink makes one the default.
  // Each returns once the server did it; throws std::runtime_error otherwise.
  void AddSink(const NullSink& sink);
  void RemoveSink(const std::string& name);
  void SetDefaultSink(const std::string& name);

  // The daemon's log so far.
  std::string Log() const;

 private:
  void Start();
  void Reap(int signal, int graceSeconds);
  // Runs pactl against this server; returns what it printed.
  std::string Control(std::vector<std::string> arguments) const;

  PulseServerOptions options_;
  std::string directory_;
  std::string address_;
  pid_t pid_ = -1;
  bool paused_ = false;
  ScopedEnvironment environment_;
};

// Points this process's libpulse clients at a server address where nothing
// listens (autospawn off) until destroyed: "no sound server".
class NoPulseServer {
 public:
  NoPulseServer();
  ~NoPulseServer();
  NoPulseServer(const NoPulseServer&) = delete;
  NoPulseServer& operator=(const NoPulseServer&) = delete;

  const std::string& Address() const { return address_; }

 private:
  std::string directory_;
  std::string address_;
  ScopedEnvironment environment_;
};

}  // namespace sonavel::test

#include "tests/support/monitor_recorder.h"  // IWYU pragma: export
