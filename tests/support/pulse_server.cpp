#include "tests/support/pulse_server.h"

#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/command.h"

namespace sonavel::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto kStartTimeout = 30s;

std::string MakeDirectory() {
  std::string path = (std::filesystem::temp_directory_path() / "sonavel-pulse-XXXXXX").string();
  if (!mkdtemp(path.data())) throw std::runtime_error("cannot create a directory for the server");
  return path;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = directory + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error(name + " not found (is the pulseaudio package installed?)");
}

// Client settings for everything that talks to a test server: never start one.
void WriteClientConfig(const std::string& directory) {
  WriteFile(directory + "/client.conf", "autospawn = no\n");
}

// The arguments of module-null-sink for `sink`. norewinds: what the sink
// rendered stays rendered, so its monitor holds exactly what was played.
std::string NullSinkArguments(const NullSink& sink) {
  return "sink_name=" + sink.name + " rate=" + std::to_string(sink.rate) +
         " format=" + sink.format + " channels=" + std::to_string(sink.channels) +
         (!sink.channelMap.empty() ? " channel_map=" + sink.channelMap
          : sink.channels == 2     ? std::string(" channel_map=front-left,front-right")
                                   : std::string(" channel_map=mono")) +
         (sink.rewinds ? "" : " norewinds=1") + " sink_properties='device.description=\"" +
         sink.description + "\"'";
}

std::string Script(const PulseServerOptions& options, const std::string& socket) {
  std::ostringstream script;
  script << ".fail\n";
  for (const NullSink& sink : options.sinks)
    script << "load-module module-null-sink " << NullSinkArguments(sink) << "\n";
  script << "load-module module-native-protocol-unix auth-anonymous=1 socket=" << socket << "\n";
  script << "set-default-sink " << options.sinks.at(options.defaultSink).name << "\n";
  return script.str();
}

// No shared memory: clients' samples come over the socket. PulseAudio 16.1
// can abort when a client leaves while blocks of its shared memory are still
// on their way to a monitor's recorder (an assertion in
// memblock_replace_import, seen about once in 75 runs of a program that ends
// while its monitor is recorded); copied blocks never take that path.
constexpr const char* kDaemonConfig =
    "exit-idle-time = -1\n"
    "enable-shm = no\n"
    "flat-volumes = no\n"
    "default-sample-format = s16le\n"
    "default-sample-rate = 44100\n"
    "alternate-sample-rate = 44100\n"
    "default-sample-channels = 1\n"
    "default-channel-map = mono\n"
    "avoid-resampling = yes\n"
    "high-priority = yes\n"
    "realtime-scheduling = yes\n";

// True once the server at `address` answers with all of `sinks` and the
// expected default sink.
bool Serves(const std::string& address, const PulseServerOptions& options,
            Clock::time_point until) {
  struct Query {
    std::set<std::string> sinks;
    std::string defaultSink;
    int pending = 2;
  } query;
  pa_mainloop* loop = pa_mainloop_new();
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "sonavel-test-probe");
  bool ok = false;
  bool asked = false;
  if (pa_context_connect(context, address.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (Clock::now() < until) {
      pa_mainloop_iterate(loop, 0, nullptr);
      const pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !asked) {
        asked = true;
        pa_operation_unref(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
              auto* q = static_cast<Query*>(data);
              if (info && info->default_sink_name) q->defaultSink = info->default_sink_name;
              --q->pending;
            },
            &query));
        pa_operation_unref(pa_context_get_sink_info_list(
            context,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
              auto* q = static_cast<Query*>(data);
              if (eol) {
                --q->pending;
              } else {
                q->sinks.insert(info->name);
              }
            },
            &query));
      }
      if (asked && query.pending == 0) {
        ok = query.defaultSink == options.sinks.at(options.defaultSink).name;
        for (const NullSink& sink : options.sinks) ok = ok && query.sinks.count(sink.name) != 0;
        break;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  pa_context_disconnect(context);
  pa_context_unref(context);
  pa_mainloop_free(loop);
  return ok;
}

}  // namespace

PulseServer::PulseServer(PulseServerOptions options) : options_(std::move(options)) {
  if (options_.sinks.empty() || options_.defaultSink >= options_.sinks.size()) {
    throw std::invalid_argument("a test server needs sinks and a default among them");
  }
  directory_ = MakeDirectory();
  address_ = "unix:" + directory_ + "/native";
  try {
    Start();
  } catch (...) {
    if (Running()) Kill();
    std::filesystem::remove_all(directory_);
    throw;
  }
  environment_.Set("PULSE_SERVER", address_);
  environment_.Set("PULSE_CLIENTCONFIG", directory_ + "/client.conf");
}

void PulseServer::Start() {
  const std::string program = FindProgram("pulseaudio");
  WriteFile(directory_ + "/default.pa", Script(options_, directory_ + "/native"));
  WriteFile(directory_ + "/daemon.conf", kDaemonConfig);
  WriteClientConfig(directory_);
  std::filesystem::create_directories(directory_ + "/config");

  const std::vector<std::string> arguments = {
      program,
      "-n",  // no default script: only ours
      "--file=" + directory_ + "/default.pa",
      "--daemonize=no",
      "--system=no",
      "--use-pid-file=no",
      "--exit-idle-time=-1",
      "--log-target=stderr",
      "--log-level=info",
  };
  // A clean environment: the daemon finds nothing of the user's or the
  // desktop's (no display, no session bus), only its own directory.
  const std::vector<std::string> environment = {
      "PATH=/usr/sbin:/usr/bin:/sbin:/bin",
      "HOME=" + directory_,
      "LANG=C.UTF-8",
      "XDG_CONFIG_HOME=" + directory_ + "/config",
      "XDG_RUNTIME_DIR=" + directory_,
      "PULSE_RUNTIME_PATH=" + directory_ + "/runtime",
      "PULSE_STATE_PATH=" + directory_ + "/state",
      "PULSE_CONFIG=" + directory_ + "/daemon.conf",
      "PULSE_CLIENTCONFIG=" + directory_ + "/client.conf",
      "DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory_ + "/no-bus",
      "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + directory_ + "/no-bus",
  };
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment)
    envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int log =
      open((directory_ + "/log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (input < 0 || log < 0) throw std::runtime_error("cannot open the server's log");
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(input, 0);
    dup2(log, 1);
    dup2(log, 2);
    close_range(3, ~0U, 0);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(input);
  close(log);
  if (pid_ < 0) throw std::runtime_error("cannot start the server");

  const Clock::time_point until = Clock::now() + kStartTimeout;
  while (Clock::now() < until) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("the private PulseAudio server exited at start:\n" + Log());
    }
    if (access((directory_ + "/native").c_str(), F_OK) == 0 && Serves(address_, options_, until)) {
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  throw std::runtime_error("the private PulseAudio server did not come up in time:\n" + Log());
}

PulseServer::~PulseServer() {
  if (Running()) Stop();
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

void PulseServer::Reap(int signal, int graceSeconds) {
  if (!Running()) return;
  if (paused_ && signal != SIGKILL) kill(pid_, SIGCONT);
  kill(pid_, signal);
  const Clock::time_point until = Clock::now() + std::chrono::seconds(graceSeconds);
  int status = 0;
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (Clock::now() >= until) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
  pid_ = -1;
  paused_ = false;
}

void PulseServer::Stop() {
  Reap(SIGTERM, 10);
}

void PulseServer::Kill() {
  Reap(SIGKILL, 10);
}

void PulseServer::Pause() {
  if (Running() && kill(pid_, SIGSTOP) == 0) paused_ = true;
}

void PulseServer::Resume() {
  if (Running() && kill(pid_, SIGCONT) == 0) paused_ = false;
}

std::string PulseServer::Control(std::vector<std::string> arguments) const {
  arguments.insert(arguments.begin(),
                   {"env", "PULSE_SERVER=" + address_,
                    "PULSE_CLIENTCONFIG=" + directory_ + "/client.conf", "pactl"});
  const CommandOutput run = RunCommand(arguments);
  if (run.exitCode != 0) {
    std::string command;
    for (std::size_t i = 3; i < arguments.size(); ++i) command += arguments[i] + " ";
    throw std::runtime_error(command + "failed: " + run.out + run.err);
  }
  return run.out;
}

void PulseServer::AddSink(const NullSink& sink) {
  Control({"load-module", "module-null-sink", NullSinkArguments(sink)});
  options_.sinks.push_back(sink);
}

void PulseServer::RemoveSink(const std::string& name) {
  // The sink's module, whether the start script or AddSink loaded it, is
  // found by its arguments (NullSinkArguments puts the name first).
  const std::string modules = Control({"list", "short", "modules"});
  std::istringstream lines(modules);
  std::string line;
  std::string index;
  while (std::getline(lines, line)) {
    if (line.find("module-null-sink") != std::string::npos &&
        line.find("sink_name=" + name + " ") != std::string::npos) {
      index = line.substr(0, line.find_first_of(" \t"));
    }
  }
  if (index.empty()) throw std::runtime_error("no sink " + name + " to remove");
  Control({"unload-module", index});
  const std::string defaultName = DefaultSink().name;
  std::erase_if(options_.sinks, [&](const NullSink& sink) { return sink.name == name; });
  const auto kept = std::find_if(options_.sinks.begin(), options_.sinks.end(),
                                 [&](const NullSink& sink) { return sink.name == defaultName; });
  options_.defaultSink = kept == options_.sinks.end() ? 0 : kept - options_.sinks.begin();
}

void PulseServer::SetDefaultSink(const std::string& name) {
  Control({"set-default-sink", name});
  const auto it = std::find_if(options_.sinks.begin(), options_.sinks.end(),
                               [&](const NullSink& sink) { return sink.name == name; });
  if (it != options_.sinks.end()) options_.defaultSink = it - options_.sinks.begin();
}

std::string PulseServer::Log() const {
  std::ifstream file(directory_ + "/log");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

NoPulseServer::NoPulseServer() : directory_(MakeDirectory()) {
  address_ = "unix:" + directory_ + "/native";
  WriteClientConfig(directory_);
  environment_.Set("PULSE_SERVER", address_);
  environment_.Set("PULSE_CLIENTCONFIG", directory_ + "/client.conf");
}

NoPulseServer::~NoPulseServer() {
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace sonavel::test
