// The client's end of the realtime link against a stand-in service, wired as start-up wires
// it: a WebSocketService to a fixed address that sends no login frame and hands every
// incoming frame to the push dispatcher for the session current when it was made. The
// network is always online unless the caller brings its own; the lifecycle is a private
// one nobody resumes. Used by the soak test and the push load benchmark (no GoogleTest).
//
//   testsupport::RealtimeClient client(service.websocketUrl());
//   if (!client.connect()) ...;
//   service.pushBinary(frame);   // reaches the bus as a dispatched record
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "core/lifecycle/app_lifecycle.h"
#include "core/lifecycle/window_events.h"
#include "core/ws/websocket_service.h"

namespace core {
class NetworkState;
}

namespace testsupport {

class RealtimeClient {
 public:
  explicit RealtimeClient(std::string url, std::shared_ptr<core::NetworkState> network = nullptr);
  // Stops the link and lets its close run out.
  ~RealtimeClient();
  RealtimeClient(const RealtimeClient&) = delete;
  RealtimeClient& operator=(const RealtimeClient&) = delete;

  core::WebSocketService& link() { return *link_; }
  const core::WebSocketService& link() const { return *link_; }
  // Frames received since construction.
  int framesReceived() const { return frames_; }

  // Runs a connect to its end; true when the link is up within `timeout`.
  bool connect(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Up and not in the middle of a connect.
  bool linked() const;

 private:
  core::WindowEvents window_;
  core::AppLifecycle lifecycle_{window_};
  std::unique_ptr<core::WebSocketService> link_;
  int frames_ = 0;
};

// The process's resident set, from /proc/self/statm.
long residentKb();

}  // namespace testsupport
