/*
 * Wraps each console request in a function that fills in the body and returns a task. The JSON
 * functions hand the body on unparsed, getMyBots() with its own post and the others through
 * postJsonOrEmpty(). createBot() and editBot() fill a protobuf request, and postBotMessage() gives
 * them the answer as a message.
 */
#include "features/bots/api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/proto/bot.pb.h"
#include "core/proto/common.pb.h"
#include "features/bots/proto_post.h"

namespace bots {

core::Task<std::string> getMyBots() {
  // Making the request and awaiting it both stand inside the try, so an exception from either ends
  // in the log and the empty string below.
  try {
    auto request = core::ApiClient::instance().json().post(kMyBotsPath, "");
    core::HttpResponse answer = co_await std::move(request);
    co_return std::move(answer.body);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

core::Task<proto::BotInfoResponse> createBot(std::string nickname, std::string introduction,
                                             std::string avatarUrl) {
  proto::BotCreateRequest request;
  request.set_nickname(nickname);
  request.set_introduction(introduction);
  request.set_avatarurl(avatarUrl);
  // A new bot always starts with 0 here; editBot() is what can send another value. The trailing
  // underscore is protobuf's way round the C++ keyword.
  request.set_private_(0);
  auto exchange = postBotMessage<proto::BotInfoResponse>(kCreateBotPath, std::move(request));
  co_return co_await std::move(exchange);
}

core::Task<proto::common::ThinResponse> editBot(std::string botId, std::string nickname,
                                        std::string introduction, std::string avatarUrl,
                                        std::int32_t isPrivate, std::int64_t alwaysAgree,
                                        std::int64_t groupLimit) {
  proto::BotEditRequest request;
  request.set_botid(botId);
  request.set_nickname(nickname);
  request.set_introduction(introduction);
  request.set_avatarurl(avatarUrl);
  request.set_private_(isPrivate);
  request.set_alwaysagree(alwaysAgree);
  request.set_grouplimit(groupLimit);
  auto exchange = postBotMessage<proto::common::ThinResponse>(kEditBotPath, std::move(request));
  co_return co_await std::move(exchange);
}

// Not a coroutine: the body is built during the call and the task of postJsonOrEmpty() is passed
// on. The JSON functions below work the same way.
core::Task<std::string> listBotEvents(std::string botId) {
  nlohmann::ordered_json body = {{"botId", botId}};
  return core::postJsonOrEmpty(kEventListPath, std::move(body));
}

core::Task<std::string> editBotEvent(std::string botId, std::string eventType, int status) {
  // The braces make one object with three keys, and ordered_json keeps them in the order written.
  nlohmann::ordered_json body = {{"botId", botId}, {"eventType", eventType}, {"status", status}};
  return core::postJsonOrEmpty(kEventEditPath, std::move(body));
}

core::Task<std::string> resetBotToken(std::string botId) {
  nlohmann::ordered_json body = {{"botId", botId}};
  return core::postJsonOrEmpty(kResetTokenPath, std::move(body));
}

core::Task<std::string> editSubscribedLink(std::string botId, std::string link,
                                           std::int64_t subscribeType) {
  nlohmann::ordered_json body = {
      {"botId", botId}, {"link", link}, {"subscribeType", subscribeType}};
  return core::postJsonOrEmpty(kEditLinkPath, std::move(body));
}

core::Task<std::string> resetBotLink(std::string botId) {
  // Unlike its neighbours this names the client, since its path belongs to the web API host.
  nlohmann::ordered_json body = {{"botId", botId}};
  return core::postJsonOrEmpty(core::ApiClient::instance().webJson(), kResetLinkPath,
                               std::move(body));
}

}  // namespace bots
