// WsPushDispatcher: reads every binary frame the server pushes as a WSMessage and hands
// its content, by header.cmd, to the event bus, the peer-to-peer session manager, the
// file-transfer service or the call controller (see push_handlers.h). A frame that fails
// is logged and the next one is handled normally. Main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

struct WsFrame;

class WsPushDispatcher {
 public:
  static WsPushDispatcher& instance();

  // The commands of peer-to-peer signalling, in order.
  const std::vector<std::string>& signalCommands() const { return signalCommands_; }

  // Drops the frame while signed out. Never throws.
  void dispatchPush(const WsFrame& frame);

 private:
  WsPushDispatcher();
  bool isSignalCommand(const std::string& cmd) const;

  std::vector<std::string> signalCommands_;
};

// The link's frame callback for the session of `generation`: frames of an older session
// are dropped.
void onWsMessage(std::int64_t generation, const WsFrame& frame);

}  // namespace core
