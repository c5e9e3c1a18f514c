#include "core/models/shared_requests.h"

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/proto/conversation.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"

namespace core {

namespace {

template <class R, class Q>
Task<R> postWrapped(std::string name, std::string path, Q request) {
  std::exception_ptr failure;
  try {
    co_return co_await ApiClient::instance().protobuf().postMessage<R>(std::move(path),
                                                                       std::move(request));
  } catch (...) {
    failure = std::current_exception();
  }
  throw RequestFailed(name, failure);
}

}  // namespace

RequestFailed::RequestFailed(const std::string& request, std::exception_ptr cause)
    : std::runtime_error(request + " failed: " + core::describeError(cause)),
      cause_(std::move(cause)) {}

Task<proto::UserGetResponse> getUser(std::string userId) {
  proto::UserGetRequest request;
  request.set_userid(userId);
  return postWrapped<proto::UserGetResponse>("getUser", "v1/user/get-user", std::move(request));
}

Task<proto::BotInfoResponse> getBotInfo(std::string botId) {
  proto::BotInfoRequest request;
  request.set_botid(botId);
  return postWrapped<proto::BotInfoResponse>("getBotInfo", "v1/bot/bot-info", std::move(request));
}

Task<proto::GroupInfoResponse> getGroupInfo(std::string groupId) {
  proto::GroupInfoRequest request;
  request.set_groupid(groupId);
  return postWrapped<proto::GroupInfoResponse>("getGroupInfo", "v1/group/info", std::move(request));
}

Task<proto::FriendRequestListResponse> getFriendRequestList(std::int32_t size, std::int32_t page) {
  proto::FriendRequestListRequest request;
  request.mutable_pagination()->set_size(size);
  request.mutable_pagination()->set_page(page);
  return postWrapped<proto::FriendRequestListResponse>(
      "getFriendRequestList", "v1/friend/request-list", std::move(request));
}

Task<std::string> getShareInfo(std::string key, std::string ts) {
  nlohmann::ordered_json body;
  body["key"] = key;
  body["ts"] = ts;
  std::string path = "v1/share/info";
  try {
    co_return co_await ApiClient::instance().json().postJson(std::move(path), std::move(body));
  } catch (...) {
    logApiError(std::current_exception());
  }
  co_return "";
}

}  // namespace core
