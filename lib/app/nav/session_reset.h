// The session reset on sign-out: the screen state of the signed-in user is discarded so
// that the next session starts from fresh holders. Only the holders named by
// holdersThatOutliveASession() are kept: navigation (tab, cover, its arguments), the history
// mark, the settings and the app's own services. Anything else still alive after a reset is
// state of the last account that a feature forgot to register a step for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace app {

// Holds the container for the sign-out handler, which has none of its own.
class SessionResetNotifier : public core::Notifier<bool> {
 public:
  explicit SessionResetNotifier(core::Container& container);
  core::Container& container() const { return container_; }

 private:
  core::Container& container_;
};

extern const core::Provider<SessionResetNotifier> sessionResetProvider;

// Where a feature's holders are discarded, in the order the reset runs them. The chat
// information family goes first; the conversation list (its bus subscriptions cancelled
// first) second; then the holders of one sign-in, one by one, in the order listed.
enum class SessionResetStage {
  chatInfo = 10,
  conversationList = 20,
  currentChat = 30,
  messageLists = 40,
  galleries = 50,
  stickers = 60,
  boards = 70,
  botBoards = 80,
  groupAdmins = 90,
  instructionsAndQuotes = 100,
  conversationRows = 110,
  currentUser = 120,
  invitationRanking = 130,
  botForward = 140,
  addressBook = 150,
  chatHeader = 160,
  mentionControllers = 170,
  selectedChat = 180,
  chatScroll = 190,
  openChatMentions = 200,
  downloadProgress = 210,
  // Holders that the list above does not name but that belong to one sign-in.
  lateSessionState = 300,
};

using SessionResetStep = std::function<void(core::Container&)>;

// Adds a step; steps of one stage run in the order added. Call at start-up (install).
void addSessionResetStep(SessionResetStage stage, SessionResetStep step);

// Runs every step; a holder left that is not on the list below is logged as
// "session reset left <names>".
void resetSessionProviders(SessionResetNotifier& notifier);

// The holders that belong to the device rather than to one sign-in, by name.
const std::vector<std::string_view>& holdersThatOutliveASession();

// The holders alive in `container` that are not on that list, by name.
std::vector<std::string> sessionStateLeft(const core::Container& container);

}  // namespace app
