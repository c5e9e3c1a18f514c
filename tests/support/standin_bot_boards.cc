/*
 * Answers the bot board list from an in-memory table of boards per chat key, and lets a test
 * change that table while a client is connected. `setBoards` just replaces one chat's list,
 * whereas `push` edits the list and then sends the frame, so a later request agrees with what was
 * pushed. The handler and the object work on one state, which also carries the offline switch, the
 * delay and the log of requests.
 */
#include "tests/support/standin_bot_boards.h"

#include <algorithm>
#include <map>

#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

struct BotBoardsStandin::State {
  std::map<std::string, std::vector<proto::BotBoardMessage>> boards;
  std::vector<std::pair<std::string, proto::ChatType>> asked;
  bool offline = false;
  std::chrono::milliseconds delay{0};
};

proto::BotBoardMessage boardOf(const std::string& botId, const std::string& botNickname,
                               const std::string& chatId, proto::ChatType chatType,
                               proto::BotBoardContentType contentType, const std::string& content,
                               std::int64_t sendTime) {
  proto::BotBoardMessage board;
  board.set_botid(botId);
  board.set_botnickname(botNickname);
  board.set_chatid(chatId);
  board.set_chattype(chatType);
  board.set_contenttype(contentType);
  board.set_content(content);
  board.set_sendtime(sendTime);
  return board;
}

BotBoardsStandin::BotBoardsStandin(StandinService& service)
    : service_(service), state_(std::make_shared<State>()) {
  // The handler keeps a weak reference, so after the standin is destroyed the endpoint answers 500
  // as if it were offline.
  std::weak_ptr<State> weak = state_;
  service.on("POST", kBotBoardListPath, [weak](const RecordedRequest& request) {
    auto state = weak.lock();
    if (!state || state->offline) return Reply{.status = 500, .body = ""};
    proto::BotBoardListRequest asked;
    asked.ParseFromString(request.body);
    // Reached after the offline check, so requests answered with 500 are absent from the log.
    state->asked.emplace_back(asked.chatid(), asked.chattype());
    proto::BotBoardListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    for (const auto& board : state->boards[asked.chatid()]) *answer.add_boards() = board;
    return Reply{.contentType = "application/x-protobuf",
                 .body = answer.SerializeAsString(),
                 .delay = state->delay};
  });
}

BotBoardsStandin::~BotBoardsStandin() = default;

void BotBoardsStandin::setBoards(const std::string& chatId,
                                 std::vector<proto::BotBoardMessage> boards) {
  state_->boards[chatId] = std::move(boards);
}

void BotBoardsStandin::push(const proto::BotBoardMessage& board) {
  const bool group = board.chattype() == proto::CT_GROUP;
  // A group's list is keyed by the chat id, a bot chat's by the bot id, whatever chat id the board
  // carries.
  auto& list = state_->boards[group ? board.chatid() : board.botid()];
  if (!group) {
    list.clear();
    if (!board.content().empty()) list.push_back(board);
  } else {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const auto& b) { return b.botid() == board.botid(); });
    if (board.content().empty()) {
      // Withdrawing a board the group does not have changes nothing here, yet the frame still goes
      // out.
      if (same != list.end()) list.erase(same);
    } else if (same != list.end()) {
      *same = board;
    } else {
      list.push_back(board);
    }
  }
  service_.pushBinary(pushes::botBoardFrame(board));
}

void BotBoardsStandin::setOffline(bool offline) { state_->offline = offline; }

void BotBoardsStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

std::vector<std::pair<std::string, proto::ChatType>> BotBoardsStandin::asked() const {
  return state_->asked;
}

}  // namespace standin
