// The hub's shared state and its handlers, one file per responsibility.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/bus/bus_records.h"
#include "core/channels/audio_player.h"
#include "core/push/push_records.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace conversations {

class ConversationListNotifier;

struct HubState {
  HubState(ConversationListNotifier& l, core::Container& c) : list(l), container(c) {}

  ConversationListNotifier& list;
  core::Container& container;
  core::AudioPlayer sound;
  std::vector<core::Subscription> subscriptions;
  // Chats whose read-mark dismissal is on its way; true: pushed again meanwhile.
  std::map<std::string, bool> dismissals;
  core::TaskScope runs;  // last member: the runs end before anything they use
};

namespace hub {

// Lists of a message's content kept past the push or edit: a message naming 200,000 users
// kept them all in its list item.
inline constexpr int kMaxListEntries = 1000;
// Cuts the content's repeated lists (mentions, post images, call invitees) to that many.
void boundContentLists(proto::Content& content);

// The open chat's id, or "" when none is open.
std::string openChatId(core::Container& container);

core::Task<void> onPushMessage(HubState* hub, core::WSMessage message);
core::Task<void> onMessageEdited(HubState* hub, core::MessageEdit edit);
void onAppEvent(HubState& hub, const core::AppEvent& event);
void onBotBoardMessage(HubState& hub, const core::BotBoardMessage& board);

}  // namespace hub

}  // namespace conversations
