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
    std::string answer = co_await std::move(call);
    co_return answer;
  } catch (const std::exception& e) {
    core::appLog(std::string("delete friend: ") + e.what());
  }
  co_return std::string();
}

}  // namespace contacts
