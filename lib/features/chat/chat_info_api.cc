/*
 * Turns the arguments of the chat information actions into posts and hands back the answers
 * unjudged: whether a code means acceptance is left to the caller. Edits, stopping a bot and
 * dismissing a group go out as protobuf messages and answer a ThinResponse, while the others post
 * JSON and answer text. Arguments are taken by value, so they stay in the coroutine's frame until
 * the answer arrives.
 */
#include "features/chat/chat_info_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/proto/common.pb.h"
#include "core/proto/group.pb.h"

namespace chat {

// Sets each field of the request from the edit, so a GroupEdit that was not filled from the
// current record would overwrite settings with defaults.
core::Task<proto::common::ThinResponse> editGroup(GroupEdit edit) {
  proto::GroupEditRequest request;
  request.set_chatid(edit.chatId);
  request.set_name(edit.name);
  request.set_introduction(edit.introduction);
  request.set_avatarurl(edit.avatarUrl);
  request.set_alwaysagree(edit.alwaysAgree);
  request.set_readhistory(edit.readHistory);
  request.set_category(edit.category);
  request.set_categoryid(edit.categoryId);
  request.set_private_(edit.isPrivate);
  request.set_hidemember(edit.hideMember);
  request.set_blockfriends(edit.blockFriends);
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
      kEditGroupPath, std::move(request));
  co_return co_await std::move(call);
}

core::Task<std::string> setGroupRecommend(std::string groupId, int hide) {
  // ordered_json keeps the members in the order written here.
  nlohmann::ordered_json body = {{"groupId", groupId}, {"hide", hide}};
  auto call = core::postJsonOrEmpty(kGroupRecommendPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> setBlackList(std::string chatId, int blackList) {
  nlohmann::ordered_json body = {{"chatId", chatId}, {"blackList", blackList}};
  auto call = core::postJsonOrEmpty(kBlackListPath, std::move(body));
  std::string answer = co_await std::move(call);
  // Logged before returning, so a failed request leaves a line with nothing after the prefix.
  core::appLog("response: " + answer);
  co_return answer;
}

core::Task<std::string> cleanChatMessages(std::string chatId, proto::ChatType chatType) {
  // The chat type is sent as the enum's number.
  nlohmann::ordered_json body = {{"chatId", chatId}, {"chatType", static_cast<int>(chatType)}};
  auto call = core::postJsonOrEmpty(kCleanMessagesPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<proto::common::ThinResponse> stopBot(std::string botId, std::int64_t isStop) {
  proto::BotStopRequest request;
  request.set_botid(botId);
  request.set_isstop(isStop);
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
      kStopBotPath, std::move(request));
  co_return co_await std::move(call);
}

core::Task<proto::common::ThinResponse> dismissGroup(std::string groupId) {
  // The group info request is reused here, with only the group id set.
  proto::GroupInfoRequest request;
  request.set_groupid(groupId);
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
      kDismissGroupPath, std::move(request));
  co_return co_await std::move(call);
}

core::Task<std::string> cancelGroupBoardRelation(std::int64_t baId, std::string groupId) {
  nlohmann::ordered_json body = {{"baId", baId}, {"groupId", groupId}};
  // Posts through the client directly and not through postJsonOrEmpty, so a failure throws and
  // leaveCommunityBoard has to catch it.
  auto call = core::ApiClient::instance().json().postJson(kBoardRelationCancelPath,
                                                          std::move(body));
  co_return co_await std::move(call);
}

}  // namespace chat
