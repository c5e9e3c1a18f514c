// The requests of the chat information actions. The JSON ones answer the envelope text and
// give "" after a logged failure, except cancelGroupBoardRelation; editGroup, stopBot,
// dismissGroup and cancelGroupBoardRelation raise a failed request to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto::common {
class ThinResponse;
}

namespace chat {

inline constexpr char kEditGroupPath[] = "v1/group/edit-group";
inline constexpr char kGroupRecommendPath[] = "v1/group/recommend/switch";
inline constexpr char kBlackListPath[] = "v1/friend/set-black-list";
inline constexpr char kCleanMessagesPath[] = "v1/msg/clean";
inline constexpr char kStopBotPath[] = "v1/bot/stop-bot";
inline constexpr char kDismissGroupPath[] = "v1/group/dismiss-group";
inline constexpr char kBoardRelationCancelPath[] = "/v1/community/ba/relate-group-cancel";

// Every property is sent as passed: edit-group rewrites them all.
struct GroupEdit {
  std::string chatId;
  std::string name;
  std::string introduction;
  std::string avatarUrl;
  std::int64_t alwaysAgree = 0;
  std::int64_t readHistory = 0;
  std::string category;
  std::int64_t categoryId = 0;
  std::int32_t isPrivate = 0;
  std::int64_t hideMember = 0;
  std::int64_t blockFriends = 0;
};
core::Task<proto::common::ThinResponse> editGroup(GroupEdit edit);

// hide 1 takes the group off the recommendation page, 0 shows it.
core::Task<std::string> setGroupRecommend(std::string groupId, int hide);
// The answer is logged as "response: " + answer.
core::Task<std::string> setBlackList(std::string chatId, int blackList);
core::Task<std::string> cleanChatMessages(std::string chatId, proto::ChatType chatType);
core::Task<proto::common::ThinResponse> stopBot(std::string botId, std::int64_t isStop);
core::Task<proto::common::ThinResponse> dismissGroup(std::string groupId);
core::Task<std::string> cancelGroupBoardRelation(std::int64_t baId, std::string groupId);

}  // namespace chat
