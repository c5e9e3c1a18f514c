/*
 * Posts an application to add a user or bot or to join a group, and returns the reply text
 * unparsed. It catches nothing, so the caller has to handle a thrown failure itself.
 */
#include "features/contacts/friend_apply.h"

#include <utility>

#include "core/api/api_client.h"

namespace contacts {

namespace {
constexpr char kFriendApplyPath[] = "v1/friend/apply";
}  // namespace

core::Task<std::string> sendFriendApply(std::string chatId, proto::ChatType chatType,
                                        std::string remark) {
  nlohmann::ordered_json body = {
      {"chatId", chatId}, {"chatType", static_cast<int>(chatType)}, {"remark", remark}};
  std::string path = kFriendApplyPath;
  auto call = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
  std::string answer = co_await std::move(call);
  co_return answer;
}

}  // namespace contacts
