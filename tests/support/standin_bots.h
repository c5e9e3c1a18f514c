// The stand-in's bot console: the user's bots (v1/bot/console/my-bots, JSON), bot creation
// and editing (Protocol Buffers), a bot's event switches, its token reset and link edit, and
// on the web API host (under "web/") the restore of a paused subscription. Created bots join
// the conversation list, the address book and the chat records given, so their chats open.
// Tests script failures (a JSON answer without msg, a refused create, HTTP 500), hold answers
// back and read what arrived. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace proto {
class BotCreateRequest;
class BotEditRequest;
}  // namespace proto

namespace standin {

class StandinService;
class ConversationsStandin;
class ContactsStandin;
class ChatInfoStandin;

inline constexpr char kMyBotsEndpoint[] = "v1/bot/console/my-bots";
inline constexpr char kCreateBotEndpoint[] = "v1/bot/create-bot";
inline constexpr char kEditBotEndpoint[] = "v1/bot/edit-bot";
inline constexpr char kEventListEndpoint[] = "v1/event/list";
inline constexpr char kEventEditEndpoint[] = "v1/event/edit";
inline constexpr char kResetTokenEndpoint[] = "v1/bot/reset-bot-token";
inline constexpr char kEditLinkEndpoint[] = "v1/bot/edit-subscribed-link";
inline constexpr char kResetLinkEndpoint[] = "web/v1/bot/bot-link-reset";

struct BotsStandinLinks {
  ConversationsStandin* conversations = nullptr;
  ContactsStandin* contacts = nullptr;
  ChatInfoStandin* info = nullptr;
  std::string creatorId;  // createBy of created bots
};

class BotsStandin {
 public:
  explicit BotsStandin(StandinService& service, BotsStandinLinks links = {});

  // The records the console lists, in order; each needs a botId.
  void setBots(std::vector<nlohmann::json> bots);
  std::vector<nlohmann::json> bots() const;
  // data.list of the event list of a bot (any JSON object).
  void setEvents(const std::string& botId, nlohmann::json statuses);
  nlohmann::json events(const std::string& botId) const;

  // While set, `endpoint` (one of the constants above) answers {"code": code} without msg,
  // or, for create-bot and edit-bot, a header with this code and an empty message.
  void failWithCode(const std::string& endpoint, int code);
  // While set, `endpoint` answers 500 with an empty body.
  void failHttp(const std::string& endpoint);
  // create-bot answers this header code and message (1: success again).
  void refuseCreate(int code, const std::string& message);
  void clearFailures();
  // Answers of `endpoint` are held this long.
  void setDelay(const std::string& endpoint, std::chrono::milliseconds delay);

  // The id the next created bot gets, and the token a reset hands out next.
  void setNextBotId(const std::string& id);
  void setNextToken(const std::string& token);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo user's bots (`make run`): a WebSocket one, an HTTP one whose subscription was
// paused, and one without avatar or introduction; subscribeType as a number and as a text.
std::vector<nlohmann::json> demoConsoleBots();

}  // namespace standin
