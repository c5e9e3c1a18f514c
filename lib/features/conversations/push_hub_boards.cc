// Pushed bot boards: a board with content is put in place (or added), one without content
// is taken away. Only the open chat's boards change.
#include <algorithm>
#include <string>
#include <utility>

#include "app/neighbours/bot_boards.h"
#include "core/state/container.h"
#include "features/conversations/push_hub_internal.h"

namespace conversations::hub {

namespace {

app::BotBoardState onlyBoard(const core::BotBoardMessage& board) {
  app::BotBoardState state;
  state.boards = {board};
  return state;
}

app::BotBoardState upsertGroupBoard(const app::BotBoardState& old,
                                    const core::BotBoardMessage& board) {
  if (old.boards.empty()) return onlyBoard(board);
  app::BotBoardState next{old.boards, old.expanded, old.selectedIndex, false};
  auto same =
      std::find_if(next.boards.begin(), next.boards.end(),
                   [&](const core::BotBoardMessage& b) { return b.botid() == board.botid(); });
  if (same != next.boards.end()) {
    *same = board;
  } else {
    next.boards.push_back(board);
  }
  return next;
}

app::BotBoardState removeGroupBoard(const app::BotBoardState& old, const std::string& botId) {
  app::BotBoardState next{{}, old.expanded, old.selectedIndex, false};
  for (const auto& b : old.boards) {
    if (b.botid() != botId) next.boards.push_back(b);
  }
  if (next.selectedIndex == static_cast<int>(next.boards.size())) next.selectedIndex = 0;
  return next;
}

}  // namespace

void onBotBoardMessage(HubState& hub, const core::BotBoardMessage& board) {
  const bool group = board.chattype() == proto::CT_GROUP;
  const std::string& key = group ? board.chatid() : board.botid();
  if (key.empty() || openChatId(hub.container) != key) return;
  auto holder = hub.container.get(app::botBoardProvider, key);
  const bool remove = board.content().empty();
  if (board.chattype() == proto::CT_BOT) {
    holder->set(remove ? app::BotBoardState{} : onlyBoard(board));
  } else if (group) {
    const app::BotBoardState& old = holder->get();
    if (!remove) {
      holder->set(upsertGroupBoard(old, board));
    } else if (!old.boards.empty()) {
      holder->set(removeGroupBoard(old, board.botid()));
    }
  }
}

}  // namespace conversations::hub
