// The message menu of an agent card: its entries (复制全部, 引用, 转发, 多选, then 编辑 on the
// user's own card, 撤回 on the own card or for a group's moderator, 删除) and what each does
// to the card's message in the open chat. 复制全部 copies the raw text with its A2UI
// messages, 引用 quotes it as "A2UI消息", 删除 deletes at once without a question, and an
// edit changes the card only once the service took it.
//
//   agent_cards::installAgentCardMenu();   // start-up: the chat's menus know the type
#pragma once

#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "features/chat/message_menu_slots.h"

namespace agent_cards {

// The quote text of a card.
inline constexpr char kCardQuoteText[] = "A2UI消息";

std::vector<std::string> agentCardMenuEntries(const core::MessageItem& message,
                                              proto::ChatType chatType, int myLevel);
// The entry `title` for the card the menu opened on; unknown titles do nothing.
void runAgentCardMenuEntry(const chat::MessageMenuContext& context, const std::string& title);

// The card's menu joins the message menus of the chat (content type A2UI).
void installAgentCardMenu();

}  // namespace agent_cards
