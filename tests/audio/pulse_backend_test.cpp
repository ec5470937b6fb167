#include "audio/pulse/pulse_backend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "signal/error.h"
#include "tests/support/pulse_server.h"

namespace sonavel {
namespace {

// A sink takes a limited number of streams; the one past the limit is
// refused by the server, and the message carries the server's reason.
TEST(PulseBackendTest, AStreamTheServerRefusesIsToldWithTheServersReason) {
  test::PulseServer server;
  PulseBackend backend;
  const std::string sink = server.Sinks()[0].name;
  std::vector<std::unique_ptr<OutputStream>> streams;
  std::string message;
  while (message.empty() && streams.size() < 1000) {
    try {
      streams.push_back(backend.Open(sink, kDefaultSignalFormat));
    } catch (const Error& error) {
      message = error.Message();
    }
  }
  EXPECT_EQ(message, "No sound output: the sound server refused the stream (Too large)");
  EXPECT_GT(streams.size(), 0u) << "no stream was ever taken";
  // The streams are let go, and the sink takes one again.
  streams.clear();
  EXPECT_NO_THROW(backend.Open(sink, kDefaultSignalFormat));
}

}  // namespace
}  // namespace sonavel
