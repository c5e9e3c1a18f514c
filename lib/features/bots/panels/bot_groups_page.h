// BotGroupsPage: the groups a bot has joined, beside its chat's information page. A row's
// menu holds "退出群聊" only for whoever may manage the bot chat (its creator); for anyone
// else a right click opens nothing.
#pragma once

#include "features/bots/panels/bot_side_list.h"

namespace bots {

class BotGroupsPage : public BotSideList {
 public:
  BotGroupsPage(core::Container& container, conversations::ConversationRow chat);

 protected:
  std::vector<app::ContextMenuItem> menuFor(const BotSideEntry& entry) override;

 private:
  core::Task<void> removeFromGroup(std::string groupId);
};

}  // namespace bots
