// What the home shell and the link opener call of features that are built later. Each
// feature fills its slots once at start-up (before the root view is built); an empty slot
// means the feature is not there yet, and the call does nothing (or shows the placeholder).
// Pages of the home frame are not slots: they go through the home registry
// (app/home/home_registry.h). Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace core {
class Container;
}

namespace app {

// The arguments of an incoming call invitation, in the order the call controller takes them.
struct CallInvite {
  std::string msgId;
  proto::ContentType contentType = proto::ContentType(0);
  std::string senderAvatar;
  std::string senderNickname;
  std::string senderId;
  std::string chatId;
  proto::ChatType chatType = proto::ChatType(0);
  std::string formJson;
  std::vector<std::string> inviteUserIds;
};

struct ShellSlots {
  // Account: waits for the current user's record (currentUserProvider); throws on failure.
  std::function<core::Task<void>()> awaitCurrentUser;
  // Account: loads that record again (what awaitCurrentUser waits for then ends with the new
  // outcome); throws on failure.
  std::function<core::Task<void>()> reloadCurrentUser;
  // Account: getUserInfo, currentUser := its user, then the medals reload (focus refresh).
  std::function<core::Task<void>()> refreshUserInfo;

  // Conversations: reload the conversation list; mark the open chat read (no open chat:
  // nothing).
  std::function<core::Task<void>()> refreshConversations;
  std::function<void()> markOpenChatRead;

  // Contacts: the card of a user, group or bot with its add action, as a modal dialog over
  // `parent` that a click outside closes.
  std::function<void(proto::ChatType type, const std::string& chatId, Gtk::Window* parent)>
      addFriendInfoPage;

  // Community: load a board (true when loaded), make it current, refresh the board page
  // when it exists.
  std::function<core::Task<bool>(std::int64_t boardId)> loadBoardInfo;
  std::function<void()> setCurrentBoard;
  std::function<void()> refreshBoardPage;

  // Calls and file transfer: set up the peer sessions for the shell; make sure the file
  // transfer service exists; hand a call that was already ringing to the call controller.
  std::function<void(core::Container&)> initPeerSessionManager;
  std::function<void()> ensureFileTransferService;
  std::function<void(const CallInvite&)> handleCallInvite;

  // Settings: the new-version dialog, dismissible by a click outside.
  std::function<void(const std::string& latestVersion, const std::string& latestDesc)>
      showNewVersionDialog;
};

ShellSlots& shellSlots();

}  // namespace app
