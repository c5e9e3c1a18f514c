/*
 * Sends the group requests and reads what the JSON ones answer. Each request moves its arguments
 * into a message or a JSON body, starts the post and awaits its task, so the caller resumes with
 * the answer itself. The JSON calls hand back the raw body text, which readMemberAnswer can turn
 * into a verdict and a message.
 */
#include "features/groups/group_members_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/proto/group.pb.h"
#include "features/composer/candidate_holders.h"
#include "core/text/json_text.h"

namespace groups {

namespace {

constexpr int kFailedCode = -1;

// Catches nothing, so an exception from the post comes out at the caller's co_await. Path and body
// are taken by value because the coroutine's frame must own them across the suspension.
core::Task<std::string> postRaising(std::string path, nlohmann::ordered_json body) {
  auto call = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
  co_return co_await std::move(call);
}

}  // namespace

core::Task<proto::GroupMemberListResponse> listGroupMembersPage(std::string groupId,
                                                                std::string keyword, int page) {
  auto call = composer::listGroupMembers(std::move(groupId), kMemberPageSize, page,
                                         std::move(keyword));
  co_return co_await std::move(call);
}

core::Task<proto::GroupMemberListResponse> listGroupManagers(std::string groupId) {
  // Only the group id is set; every other field of the shared request type stays at its protobuf
  // default.
  proto::GroupMemberListRequest request;
  request.set_groupid(groupId);
  std::string path = kListManagersPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::GroupMemberListResponse>(
      std::move(path), std::move(request));
  co_return co_await std::move(call);
}

core::Task<std::string> setGroupMemberLevel(std::string groupId, std::string userId, int level) {
  // A braced list of pairs that each start with a string becomes a JSON object, and ordered_json
  // keeps the keys in the order written.
  nlohmann::ordered_json body = {
      {"groupId", std::move(groupId)}, {"userId", std::move(userId)}, {"userLevel", level}};
  auto call = core::postJsonOrEmpty(kMemberLevelPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> removeGroupMember(std::string groupId, std::string userId) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"userId", std::move(userId)}};
  auto call = postRaising(kRemoveMemberPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> gagGroupMember(std::string groupId, std::string userId,
                                       std::int64_t seconds) {
  nlohmann::ordered_json body = {
      {"groupId", std::move(groupId)}, {"userId", std::move(userId)}, {"gag", seconds}};
  auto call = postRaising(kGagMemberPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> inviteToGroup(std::string inviteeId, proto::ChatType chatType,
                                      std::string groupId) {
  // chatId is the friend or bot being invited; the group it joins goes in groupId.
  nlohmann::ordered_json body = {{"chatId", std::move(inviteeId)},
                                 {"chatType", static_cast<int>(chatType)},
                                 {"groupId", std::move(groupId)}};
  auto call = postRaising(kInvitePath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> transferGroup(std::string groupId, std::string userId) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"userId", std::move(userId)}};
  auto call = core::postJsonOrEmpty(kTransferGroupPath, std::move(body));
  co_return co_await std::move(call);
}

std::optional<MemberAnswer> readMemberAnswer(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) return std::nullopt;
  MemberAnswer result;
  if (auto code = answer.find("code"); code != answer.end() && code->is_number_integer()) {
    // Compared as 64 bits: narrowed to int, a code of 4294967295 would turn into -1 and count as a
    // failure. A code that is absent or written as text leaves failed at false.
    result.failed = code->get<std::int64_t>() == kFailedCode;
  }
  if (auto msg = answer.find("msg"); msg != answer.end() && msg->is_string()) {
    result.msg = msg->get<std::string>();
  }
  return result;
}

}  // namespace groups
