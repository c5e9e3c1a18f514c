/*
 * Loads a chat's boards in the background and merges the answer with what changed meanwhile.
 * runBoardLoad() copies the boards before the request and reads the state again after it;
 * boardsAnswered() works out the result from both and the answer without touching the holder. The
 * small functions at the end each put a whole new state in place for one action of the strip.
 */
#include "features/bots/bot_board.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "core/api/api_client.h"
#include "core/state/container.h"
#include "features/bots/api.h"

namespace bots {

namespace {

// Compares the serialized bytes, so every field counts without being named here.
bool sameBoard(const proto::BotBoardMessage& a, const proto::BotBoardMessage& b) {
  return a.SerializeAsString() == b.SerializeAsString();
}

bool sameBoards(const std::vector<proto::BotBoardMessage>& a,
                const std::vector<proto::BotBoardMessage>& b) {
  // With both ends given, lists of different length are unequal; the order of the boards counts
  // too.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameBoard);
}

// The pointer leads into the vector passed in and is good only until that vector changes.
const proto::BotBoardMessage* boardOfBot(const std::vector<proto::BotBoardMessage>& boards,
                                         const std::string& botId) {
  for (const auto& b : boards) {
    if (b.botid() == botId) return &b;
  }
  return nullptr;
}

// The task is detached and outlives its caller, so the holder is shared and the id is held by
// value.
core::Task<void> runBoardLoad(std::shared_ptr<BotBoardHolder> holder, std::string chatId,
                              proto::ChatType chatType) {
  // A copy, not a reference: the state may be replaced during the await, and this is what it is
  // compared with.
  const std::vector<proto::BotBoardMessage> asked = holder->get().boards;
  proto::BotBoardListResponse answer;
  try {
    auto request = getBotBoards(chatId, chatType);
    answer = co_await std::move(request);
  } catch (...) {
    // The strip keeps what it shows; the user is not told.
    co_return;
  }
  std::vector<proto::BotBoardMessage> boards(answer.boards().begin(), answer.boards().end());
  holder->set(boardsAnswered(asked, holder->get(), std::move(boards), chatType == proto::CT_BOT));
}

}  // namespace

core::Task<proto::BotBoardListResponse> getBotBoards(std::string chatId,
                                                     proto::ChatType chatType) {
  proto::BotBoardListRequest request;
  request.set_chatid(chatId);
  request.set_chattype(chatType);
  std::string failure;
  try {
    auto exchange = core::ApiClient::instance().protobuf().postMessage<proto::BotBoardListResponse>(
        kBotBoardPath, std::move(request));
    proto::BotBoardListResponse response = co_await std::move(exchange);
    co_return response;
  } catch (const std::exception& e) {
    failure = std::string(kBotBoardPath) + " failed: " + e.what();
  }
  // Reached only after the catch, since success has already returned.
  throw BotRequestError(failure);
}

void loadBotBoards(core::Container& container, const std::string& chatId,
                   proto::ChatType chatType) {
  runBoardLoad(container.get(app::botBoardProvider, chatId), chatId, chatType).detach();
}

// Example for a group: asked {A1, B1}, now {A2}, answer {A1, B1, C1}. A2 differs from A1 and takes
// its place, B is gone from now and is removed, and the result is {A2, C1}.
app::BotBoardState boardsAnswered(const std::vector<proto::BotBoardMessage>& asked,
                                  const app::BotBoardState& now,
                                  std::vector<proto::BotBoardMessage> answer, bool botChat) {
  app::BotBoardState next{std::move(answer), now.expanded, now.selectedIndex, false};
  if (sameBoards(asked, now.boards)) return next;
  if (botChat) {
    next.boards = now.boards;
    return next;
  }
  // Boards put while the request ran take the place of the answer's board of their bot.
  for (const auto& board : now.boards) {
    const proto::BotBoardMessage* before = boardOfBot(asked, board.botid());
    // Unchanged since the request started, so the answer decides, even if it no longer has this
    // board.
    if (before && sameBoard(*before, board)) continue;
    auto same = std::find_if(next.boards.begin(), next.boards.end(),
                             [&](const auto& b) { return b.botid() == board.botid(); });
    if (same != next.boards.end()) {
      *same = board;
    } else {
      next.boards.push_back(board);
    }
  }
  // Boards withdrawn while it ran stay withdrawn.
  for (const auto& board : asked) {
    if (boardOfBot(now.boards, board.botid())) continue;
    std::erase_if(next.boards, [&](const auto& b) { return b.botid() == board.botid(); });
  }
  return next;
}

void selectBotBoard(BotBoardHolder& holder, int index) {
  const auto& s = holder.get();
  // The index is stored unchecked; shownBoardIndex() deals with one outside the list.
  holder.set(app::BotBoardState{s.boards, s.expanded, index, false});
}

void hideBotBoards(BotBoardHolder& holder) {
  holder.set(app::BotBoardState{holder.get().boards, false, 0, false});
}

void showBotBoards(BotBoardHolder& holder) {
  const auto& s = holder.get();
  holder.set(app::BotBoardState{s.boards, true, s.selectedIndex, false});
}

int shownBoardIndex(const app::BotBoardState& state) {
  const int count = static_cast<int>(state.boards.size());
  if (count == 0) return -1;
  // With two boards, index 0 gives 0, while 5 and -1 both give 1.
  return state.selectedIndex >= 0 && state.selectedIndex < count ? state.selectedIndex : count - 1;
}

}  // namespace bots
