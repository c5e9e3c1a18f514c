// Where pushed signalling and call events go when their targets belong to other parts of
// the app: the peer-to-peer session manager, the file-transfer service, the call
// controller, the home frame and the toast overlay each fill their slot when they exist.
// An empty slot means the target is not there yet. Main loop only.
#pragma once

#include <functional>
#include <string>

namespace proto {
class CommonMessage;
class FileSend;
}  // namespace proto

namespace core {

class Container;

// What handing a signal to the peer-to-peer session manager fails with before it exists.
inline constexpr char kPeerManagerMissing[] =
    "Singleton instance has not been initialized. Call initialize first.";

// A group call invitation, as the call controller takes it.
struct GroupLiveInvite {
  std::string token;
  std::string avatarUrl;
  std::string nickname;
  std::string chatId;
  std::string roomId;
};

struct PushHandlers {
  // The session manager's onSignalMessage; set when the manager is made.
  std::function<void(const proto::CommonMessage&)> peerSignal;
  // Makes the file-transfer service when it does not exist yet.
  std::function<void()> ensureFileTransfer;
  // The file-transfer service's handleFileSendSignal.
  std::function<void(const proto::FileSend&)> fileSendSignal;
  // The home frame's state reference; null until the signed-in home screen is built.
  std::function<Container*()> homeFrameRef;
  // Reads the call controller from the home frame's container, which makes it if needed.
  std::function<void(Container&)> obtainCallController;
  // The call controller's handleGroupLiveInvite.
  std::function<void(Container&, const GroupLiveInvite&)> groupLiveInvite;
  // Removes every toast and banner on screen.
  std::function<void()> dismissToasts;
};

// The process's slots.
PushHandlers& pushHandlers();

}  // namespace core
