// The stand-in's side of developer forwarding: the bots a user may forward
// (v1/bot/bot-group-list, JSON, the bots under data.list.bots), with scripted refusals (with
// and without msg) and HTTP failures, and a test event receiver that records (and, for the
// demo, prints) what arrives at kTestEventReceiverPath.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kBotGroupListEndpoint[] = "v1/bot/bot-group-list";
inline constexpr char kTestEventReceiverPath[] = "dev/test-events";

class BotForwardStandin {
 public:
  explicit BotForwardStandin(StandinService& service);

  // The records the sheet lists, in order.
  void setBots(std::vector<nlohmann::json> bots);
  // While set, the list answers {"code": code} with this msg, or without msg when none.
  void refuse(int code, std::optional<std::string> msg);
  // While set, the list answers 500 with an empty body.
  void failHttp();
  // While set, the list answers 200 with this body as it is.
  void answerRaw(std::string body);
  void clearFailures();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Answers POST kTestEventReceiverPath with 200 and prints each event's body on a line of its
// own, for `make run`.
void serveDemoTestEventReceiver(StandinService& service);

// The demo user's bots as the forwarding sheet lists them (one without avatar).
std::vector<nlohmann::json> demoForwardBots();

}  // namespace standin
