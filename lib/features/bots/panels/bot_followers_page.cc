/*
 * Supplies the follower rows and their menus to the paged list in BotSideList. The constructor
 * gives the base a fetcher that turns each server answer into a BotSidePage, then starts the first
 * load. menuFor() builds a row's actions when the menu opens; requests run as coroutines in
 * tasks_, and a successful removal reloads both the list and the bot's chat info.
 */
#include "features/bots/panels/bot_followers_page.h"

#include <exception>
#include <utility>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "app/menus/context_menu_item.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/bots/bot_discovery_api.h"
#include "features/bots/bot_followers_api.h"
#include "features/bots/bot_record.h"
#include "features/chat/chat_info.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"
#include "ui/dialogs/action_confirm.h"

namespace bots {

namespace {

// The strings are taken by value so that they live in the coroutine frame across the wait. An
// exception from the request passes through to runPage(), which logs it.
core::Task<BotSidePage> followersPage(std::string botId, std::string keyword, int page) {
  auto request = listBotFollowers(std::move(botId), std::move(keyword), page);
  proto::BotFollowersListResponse answer = co_await std::move(request);
  BotSidePage out;
  out.code = answer.header().code();
  out.message = answer.header().message();
  for (const proto::User1& user : answer.followers()) {
    out.entries.push_back({user.userid(), user.nickname(), user.avatarurl(), user.isvip() == 1});
  }
  co_return out;
}

}  // namespace

// The fetcher holds its own copy of the bot id; a null chat gives an empty id.
BotFollowersPage::BotFollowersPage(core::Container& container, conversations::ConversationRow chat)
    : BotSideList(container, chat,
                  [botId = chat ? chat->chatId : std::string()](std::string keyword, int page) {
                    return followersPage(botId, std::move(keyword), page);
                  }) {
  // Loaded now, so a row's menu knows the friends by the first right click.
  container_.get(contacts::addressBookProvider)->future().detach();
  loadFirst();
}

bool BotFollowersPage::isFollowerInAddressBook(const std::string& userId) {
  return contacts::isInAddressBook(container_, userId);
}

std::vector<app::ContextMenuItem> BotFollowersPage::menuFor(const BotSideEntry& entry) {
  std::vector<app::ContextMenuItem> items;
  const std::string userId = entry.id;
  if (isFollowerInAddressBook(userId)) {
    items.push_back(app::ContextMenuItem::entry("聊天", [this, userId] { chatWith(userId); }));
  } else {
    items.push_back(app::ContextMenuItem::entry(
        "添加好友", [this, userId] { tasks_.spawn(addFriend(userId)); }));
  }
  // Read at each opening, so the check follows the chat info held at that moment.
  const std::string creator = container_.get(chat::chatInfoProvider, botId())->state().createBy;
  if (userId != creator) {
    items.push_back(app::ContextMenuItem::entry("移除成员", [this, entry] {
      // The panel may be gone by the time the user confirms; whileAlive() then drops the action
      // before it touches tasks_.
      ui::ActionConfirmDialog::show(*this, entry.name, "确认移除",
                                    whileAlive([this, userId = entry.id] {
                                      tasks_.spawn(removeFollower(userId));
                                    }));
    }));
  }
  return items;
}

void BotFollowersPage::chatWith(const std::string& userId) {
  // Fetched before the drawer closes, because container_ is reached through this panel.
  auto chats = container_.get(conversations::currentChatProvider);
  // Closing the drawer takes this panel down: nothing of it is read afterwards.
  if (auto* frame = app::homeScaffold()) frame->closeEndDrawer();
  chats->openChatById(userId).detach();
}

core::Task<void> BotFollowersPage::addFriend(std::string userId) {
  std::string body;
  try {
    auto request = contacts::sendFriendApply(std::move(userId), proto::CT_P2P, "");
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[bots] friend request failed: ") + e.what());
    // Leaves before the toast: a request that throws is only logged.
    co_return;
  }
  toastBotAnswer(body, "申请成功");
}

core::Task<void> BotFollowersPage::removeFollower(std::string userId) {
  auto request = removeBotFollower(botId(), std::move(userId));
  const std::string body = co_await std::move(request);
  // The callback runs only after an accepted removal, once the list has begun to reload, and
  // refreshes the chat info as well.
  applyRemovalAnswer(body, [this] {
    container_.get(chat::chatInfoProvider, botId())->loadChatInfo(proto::CT_BOT).detach();
  });
}

}  // namespace bots
