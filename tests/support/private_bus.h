// A session bus of a test's own (dbus-daemon --session), for programs it starts: the client
// is one instance per session bus, so two tests that each start it on the shared bus would
// hand their starts to each other.
#pragma once

#include <gio/gio.h>

#include <string>

namespace testsupport {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // The bus address for DBUS_SESSION_BUS_ADDRESS; empty when the daemon did not start.
  const std::string& address() const { return address_; }

 private:
  GSubprocess* daemon_ = nullptr;
  std::string address_;
};

}  // namespace testsupport
