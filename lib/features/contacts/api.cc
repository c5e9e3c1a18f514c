/*
 * Sends the contacts requests: the address book goes through the cached fetch, the others are JSON
 * posts through the shared API client. The posts turn an exception into a log line and an empty
 * string, so callers test for "" instead of catching. Reply text is passed on unparsed, so an
 * error code inside it is left for the caller to read.
 */
#include "features/contacts/api.h"

#include <exception>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/store/cache_endpoints.h"

namespace contacts {

core::Task<proto::AddressBookResponse> addressBookListApi() {
  return core::fetchCached(core::kAddressBookCache);
}

core::Task<std::string> deleteFriend(std::string chatId, proto::ChatType chatType) {
  nlohmann::ordered_json body = {{"chatId", chatId}, {"chatType", static_cast<int>(chatType)}};
  try {
    auto call =
        core::ApiClient::instance().json().postJson("v1/friend/delete-friend", std::move(body));
    // Awaited inside the try, so that an exception raised while the request runs reaches the
    // handler below.
    std::string answer = co_await std::move(call);
    co_return answer;
  } catch (const std::exception& e) {
    core::appLog(std::string("delete friend: ") + e.what());
  }
  // Reached only by way of the handler, since a successful call has already returned.
  co_return std::string();
}

namespace {

// The JSON calls of the applications: the body text, or "" after a failure (logged as what).
core::Task<std::string> postApplicationCall(const char* path, nlohmann::ordered_json body,
                                            const char* what) {
  // path and what are plain pointers, and what is read after the wait, so callers must pass
  // strings that outlive the task; the callers below pass literals.
  try {
    auto call = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(call);
    co_return answer;
  } catch (const std::exception& e) {
    core::appLog(std::string(what) + ": " + e.what());
  }
  co_return std::string();
}

}  // namespace

core::Task<std::string> agreeFriendApply(std::int64_t requestId, int agree) {
  return postApplicationCall("v1/friend/agree-apply", {{"id", requestId}, {"agree", agree}},
                             "agree friend apply");
}

core::Task<std::string> agreeGroupInvite(std::int64_t requestId, int agree) {
  return postApplicationCall("v1/group/agree-invite", {{"id", requestId}, {"agree", agree}},
                             "agree group invite");
}

core::Task<std::string> ignoreFriendApply(std::int64_t requestId) {
  // ignore is fixed at 1, so this call cannot be used to undo an ignore.
  return postApplicationCall("v1/friend/ignore-apply", {{"id", requestId}, {"ignore", 1}},
                             "ignore friend apply");
}

core::Task<std::string> deleteFriendRequest(std::int64_t requestId) {
  return postApplicationCall("v1/friend/delete-request", {{"id", requestId}},
                             "delete friend request");
}

core::Task<std::string> checkMemberRemoved(std::string groupId, std::string userId) {
  // The strings are moved into the body, which the helper's task then owns, so nothing refers back
  // to this function's parameters.
  return postApplicationCall("v1/group/member-is-removed",
                             {{"groupId", std::move(groupId)}, {"userId", std::move(userId)}},
                             "check member removed");
}

}  // namespace contacts
