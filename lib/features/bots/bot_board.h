// The bot boards of a chat: loading them from the service and the strip's own changes (tab
// chosen, collapsed, expanded). The state lives in app::botBoardProvider, keyed by the
// group id or the bot id, and is replaced whole on every change.
//
//   bots::loadBotBoards(container, chatId, proto::CT_GROUP);   // returns at once
//   bots::hideBotBoards(*container.get(app::botBoardProvider, chatId));
//
// Main loop only.
#pragma once

#include <string>
#include <vector>

#include "app/neighbours/bot_boards.h"
#include "core/async/task.h"
#include "core/proto/enums.pb.h"
#include "core/proto/realtime.pb.h"

namespace core {
class Container;
}

namespace bots {

inline constexpr char kBotBoardPath[] = "v1/bot/board";

using BotBoardHolder = core::StateHolder<app::BotBoardState>;

// Posts a BotBoardListRequest with the chat's id and type; every failure (network, status,
// bytes that do not parse) reaches the caller as BotRequestError. The answer's header code
// is not looked at.
core::Task<proto::BotBoardListResponse> getBotBoards(std::string chatId,
                                                     proto::ChatType chatType);

// Starts getBotBoards for the chat and returns; the answer's boards replace the chat's list,
// keeping its expanded flag and chosen tab as they are then. A failure changes nothing.
void loadBotBoards(core::Container& container, const std::string& chatId,
                   proto::ChatType chatType);

// The state an answer leaves: `answer` with whatever was pushed for the chat while the
// request ran (the difference between `asked`, the boards held when it started, and `now`)
// applied on top, so that an older answer never wipes a newer board. In a bot chat a push
// replaces the whole list, so any change while the request ran wins over the answer.
app::BotBoardState boardsAnswered(const std::vector<proto::BotBoardMessage>& asked,
                                  const app::BotBoardState& now,
                                  std::vector<proto::BotBoardMessage> answer, bool botChat);

void selectBotBoard(BotBoardHolder& holder, int index);
// Collapsed to the bar; the first tab is chosen again.
void hideBotBoards(BotBoardHolder& holder);
void showBotBoards(BotBoardHolder& holder);

// The board a group's strip shows: selectedIndex, or the last board when it lies beyond.
int shownBoardIndex(const app::BotBoardState& state);

}  // namespace bots
