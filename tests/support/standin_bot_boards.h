// The stand-in's bot boards: POST v1/bot/board with a BotBoardListRequest, answered with a
// BotBoardListResponse holding the boards set for that chat id (none for any other chat).
// `push` puts or withdraws one bot's board as the service would (a group keeps one board
// per bot, a bot chat only the pushed one) and sends the matching push frame. The state
// lives as long as the handler, so the object may go away first.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/realtime.pb.h"

namespace standin {

class StandinService;

inline constexpr char kBotBoardListPath[] = "v1/bot/board";

proto::BotBoardMessage boardOf(const std::string& botId, const std::string& botNickname,
                               const std::string& chatId, proto::ChatType chatType,
                               proto::BotBoardContentType contentType, const std::string& content,
                               std::int64_t sendTime);

class BotBoardsStandin {
 public:
  explicit BotBoardsStandin(StandinService& service);
  ~BotBoardsStandin();
  BotBoardsStandin(const BotBoardsStandin&) = delete;
  BotBoardsStandin& operator=(const BotBoardsStandin&) = delete;

  void setBoards(const std::string& chatId, std::vector<proto::BotBoardMessage> boards);
  // Records the board in the chat's list (an empty content withdraws it) and pushes it.
  void push(const proto::BotBoardMessage& board);
  // While set, the endpoint answers 500 with an empty body.
  void setOffline(bool offline);
  // The answers wait this long.
  void setDelay(std::chrono::milliseconds delay);
  // The (chatId, chatType) pairs asked for, oldest first.
  std::vector<std::pair<std::string, proto::ChatType>> asked() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

}  // namespace standin
