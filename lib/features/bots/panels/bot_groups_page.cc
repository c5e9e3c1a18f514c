/*
 * Fills the paged list of BotSideList with a bot's groups and offers leaving one to users who may
 * manage the chat. The fetcher converts each answer to a BotSidePage; a confirmed removal runs as
 * a coroutine and ends in applyRemovalAnswer(), which reloads the first page.
 */
#include "features/bots/panels/bot_groups_page.h"

#include <utility>

#include "app/menus/context_menu_item.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/bots/bot_followers_api.h"
#include "features/bots/bot_record.h"
#include "features/chat/chat_info.h"
#include "ui/dialogs/action_confirm.h"

namespace bots {

namespace {

core::Task<BotSidePage> joinedGroupsPage(std::string botId, std::string keyword, int page) {
  auto request = listBotGroups(std::move(botId), std::move(keyword), page);
  proto::BotGroupListResponse answer = co_await std::move(request);
  BotSidePage out;
  out.code = answer.header().code();
  out.message = answer.header().message();
  // Groups have no VIP mark, so the last field is false for each entry.
  for (const proto::BotGroup& group : answer.groups()) {
    out.entries.push_back({group.groupid(), group.name(), group.avatarurl(), false});
  }
  co_return out;
}

}  // namespace

BotGroupsPage::BotGroupsPage(core::Container& container, conversations::ConversationRow chat)
    : BotSideList(container, chat,
                  [botId = chat ? chat->chatId : std::string()](std::string keyword, int page) {
                    return joinedGroupsPage(botId, std::move(keyword), page);
                  }) {
  loadFirst();
}

std::vector<app::ContextMenuItem> BotGroupsPage::menuFor(const BotSideEntry& entry) {
  // The right is checked at each opening against the current chat info; an empty result means no
  // menu items.
  if (!chat::canManageChat(container_.get(chat::chatInfoProvider, botId())->state())) return {};
  return {app::ContextMenuItem::entry("退出群聊", [this, entry] {
    ui::ActionConfirmDialog::show(*this, entry.name, "确认退出",
                                  whileAlive([this, groupId = entry.id] {
                                    tasks_.spawn(removeFromGroup(groupId));
                                  }));
  })};
}

core::Task<void> BotGroupsPage::removeFromGroup(std::string groupId) {
  auto request = removeBotFromGroup(botId(), std::move(groupId));
  const std::string body = co_await std::move(request);
  applyRemovalAnswer(body);
}

}  // namespace bots
