#pragma once

// A private D-Bus session bus for tests that read the program over AT-SPI:
// the bus starts the accessibility bus and its registry on demand (at-spi2-core),
// apart from any desktop the tests run in.

#include <memory>
#include <string>

#include "tests/support/command.h"
#include "tests/support/scoped_environment.h"

namespace sonavel::test {

class SessionBus {
 public:
  // Starts dbus-daemon and points DBUS_SESSION_BUS_ADDRESS at it until
  // destroyed. Throws std::runtime_error when it does not come up within 30 s.
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

 private:
  std::unique_ptr<Command> daemon_;
  ScopedEnvironment environment_;
};

}  // namespace sonavel::test
