/*
 * Wraps the conversation endpoints as coroutines. The two list calls go through the response cache
 * under the same cache entry, while the two changes post JSON directly. They differ in how
 * failures travel: changeConversationSort() raises them, dismissNotification() does not report
 * them apart from an empty answer.
 */
#include "features/conversations/conversation_api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/store/cache_endpoints.h"
#include "core/store/response_cache.h"

namespace conversations {

namespace {

constexpr char kSortChangePath[] = "/v1/conversation/sort-change";
constexpr char kDismissPath[] = "v1/conversation/dismiss-notification";

}  // namespace

core::Task<proto::ConversationListResponse> getConversationList() {
  auto round = core::fetchCached(core::kConversationListCache);
  proto::ConversationListResponse answer = co_await std::move(round);
  co_return answer;
}

core::Task<core::CachedRound<proto::ConversationListResponse>> getConversationListCachedFirst(
    std::function<void(const proto::ConversationListResponse&)> onStored) {
  auto round = core::fetchCachedFirst(core::kConversationListCache, std::move(onStored));
  core::CachedRound<proto::ConversationListResponse> outcome = co_await std::move(round);
  co_return outcome;
}

core::Task<std::string> changeConversationSort(std::string chatId) {
  nlohmann::ordered_json body;
  // The endpoint takes the chat's id under "userId", whatever the kind of chat.
  body["userId"] = chatId;
  std::string path = kSortChangePath;
  std::string failure;
  try {
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    // The message is kept and thrown again as a std::runtime_error with the call's name in front,
    // so callers can't catch the original exception type.
    failure = std::string("changeConversationSort failed: ") + e.what();
  }
  throw std::runtime_error(failure);
}

core::Task<std::string> dismissNotification(std::string chatId) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  // The answer may be empty, so a caller that needs to know about success has to check the text.
  auto request = core::postJsonOrEmpty(kDismissPath, std::move(body));
  co_return co_await std::move(request);
}

}  // namespace conversations
