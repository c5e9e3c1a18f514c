// Requests for users, bots, groups, friend requests and share links that many features use.
//
//   auto answer = co_await core::getUser(userId);
//   if (answer.header().code() != proto::CS_SUCCESS) showToast(answer.header().message());
//
// The four Protocol Buffers requests return the server's answer whatever its header code
// says; only transport and parse failures raise, as a RequestFailed that keeps the cause.
// getShareInfo never raises: its failures are logged and give "".
#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/async/task.h"

namespace proto {
class BotInfoResponse;
class FriendRequestListResponse;
class GroupInfoResponse;
class UserGetResponse;
}  // namespace proto

namespace core {

class RequestFailed : public std::runtime_error {
 public:
  RequestFailed(const std::string& request, std::exception_ptr cause);
  // The error that the client raised.
  std::exception_ptr cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// POST v1/user/get-user with only userId.
Task<proto::UserGetResponse> getUser(std::string userId);
// POST v1/bot/bot-info with only botId.
Task<proto::BotInfoResponse> getBotInfo(std::string botId);
// POST v1/group/info with only groupId.
Task<proto::GroupInfoResponse> getGroupInfo(std::string groupId);
// POST v1/friend/request-list with pagination {size, page}.
Task<proto::FriendRequestListResponse> getFriendRequestList(std::int32_t size, std::int32_t page);
// POST v1/share/info {key, ts} on the JSON client; the body, "" on failure.
Task<std::string> getShareInfo(std::string key, std::string ts);

}  // namespace core
