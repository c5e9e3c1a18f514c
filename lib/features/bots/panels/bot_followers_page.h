// BotFollowersPage: the users of a bot, beside its chat's information page, for the bot's
// creator. A row's menu offers "聊天" for a user in the address book (else "添加好友") and
// "移除成员" on every row but the creator's own.
#pragma once

#include "features/bots/panels/bot_side_list.h"

namespace bots {

class BotFollowersPage : public BotSideList {
 public:
  BotFollowersPage(core::Container& container, conversations::ConversationRow chat);

  bool isFollowerInAddressBook(const std::string& userId);

 protected:
  std::vector<app::ContextMenuItem> menuFor(const BotSideEntry& entry) override;

 private:
  void chatWith(const std::string& userId);
  core::Task<void> addFriend(std::string userId);
  core::Task<void> removeFollower(std::string userId);
};

}  // namespace bots
