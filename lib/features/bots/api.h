// The bot console's requests.
//
//   std::string body = co_await bots::getMyBots();          // "" on any failure
//   proto::BotInfoResponse r = co_await bots::createBot(name, intro, avatarUrl);  // throws
//
// The JSON functions log a failure (never a body: the answers carry bot tokens) and give
// "". createBot and editBot raise every failure to their callers as BotRequestError.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/async/task.h"

namespace proto {
class BotInfoResponse;
namespace common {
class ThinResponse;
}
}  // namespace proto

namespace bots {

inline constexpr char kMyBotsPath[] = "v1/bot/console/my-bots";
inline constexpr char kCreateBotPath[] = "v1/bot/create-bot";
inline constexpr char kEditBotPath[] = "v1/bot/edit-bot";
inline constexpr char kEventListPath[] = "v1/event/list";
inline constexpr char kEventEditPath[] = "v1/event/edit";
inline constexpr char kResetTokenPath[] = "v1/bot/reset-bot-token";
inline constexpr char kEditLinkPath[] = "v1/bot/edit-subscribed-link";
inline constexpr char kResetLinkPath[] = "v1/bot/bot-link-reset";  // web API host

class BotRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// POST without a body; the answer lists the user's bots under data.list.bots.
core::Task<std::string> getMyBots();

core::Task<proto::BotInfoResponse> createBot(std::string nickname, std::string introduction,
                                             std::string avatarUrl);
// Every field is sent as passed: callers pass the bot's current values for what they keep.
core::Task<proto::common::ThinResponse> editBot(std::string botId, std::string nickname,
                                        std::string introduction, std::string avatarUrl,
                                        std::int32_t isPrivate, std::int64_t alwaysAgree,
                                        std::int64_t groupLimit);

core::Task<std::string> listBotEvents(std::string botId);
core::Task<std::string> editBotEvent(std::string botId, std::string eventType, int status);
core::Task<std::string> resetBotToken(std::string botId);
core::Task<std::string> editSubscribedLink(std::string botId, std::string link,
                                           std::int64_t subscribeType);
core::Task<std::string> resetBotLink(std::string botId);

}  // namespace bots
