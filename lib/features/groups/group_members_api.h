// The member, administrator, invitation and owner-transfer requests of a group. Listing
// raises its failures; of the JSON ones, the level change and the transfer log theirs and
// give "", the others raise them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto {
class GroupMemberListResponse;
}

namespace groups {

inline constexpr int kMemberPageSize = 50;
inline constexpr int kOwnerLevel = 100;
inline constexpr int kAdminLevel = 2;
inline constexpr int kPlainLevel = 0;
// What a muted row shows until it is loaded again.
inline constexpr std::int64_t kMutedMark = 9999999999;

inline constexpr char kListManagersPath[] = "v1/group/list-manage";
inline constexpr char kMemberLevelPath[] = "v1/group/manage-setting";
inline constexpr char kRemoveMemberPath[] = "v1/group/remove-member";
inline constexpr char kGagMemberPath[] = "v1/group/gag-member";
inline constexpr char kInvitePath[] = "v1/group/invite";
inline constexpr char kTransferGroupPath[] = "v1/group/transfer-group";

// A page of 50 (composer::listGroupMembers, which the mention popup uses too).
core::Task<proto::GroupMemberListResponse> listGroupMembersPage(std::string groupId,
                                                                std::string keyword, int page);
// The administrators: a request with the group id alone.
core::Task<proto::GroupMemberListResponse> listGroupManagers(std::string groupId);
// level 2 makes an administrator, 0 a plain member.
core::Task<std::string> setGroupMemberLevel(std::string groupId, std::string userId, int level);
core::Task<std::string> removeGroupMember(std::string groupId, std::string userId);
// seconds: -1 for ever, 0 lifts the mute.
core::Task<std::string> gagGroupMember(std::string groupId, std::string userId,
                                       std::int64_t seconds);
// chatType CT_P2P for a friend, CT_BOT for a bot.
core::Task<std::string> inviteToGroup(std::string inviteeId, proto::ChatType chatType,
                                      std::string groupId);
core::Task<std::string> transferGroup(std::string groupId, std::string userId);

// These answers fail only on code -1; any other code is a success. None for a body that is
// not a JSON object (a failed request).
struct MemberAnswer {
  bool failed = false;
  std::string msg;
};
std::optional<MemberAnswer> readMemberAnswer(const std::string& body);

}  // namespace groups
