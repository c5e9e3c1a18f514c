// The stand-in's member management of groups: v1/group/list-manage (the administrators,
// Protocol Buffers), and the JSON endpoints v1/group/manage-setting, remove-member,
// gag-member, invite and transfer-group. They change the members that GroupMembersStandin
// lists. Tests make an endpoint refuse (code -1 and a msg) or fail with HTTP 500. An invited
// bot and a transfer are reported through callbacks, so the demo's bot list and group
// records follow them. The state lives as long as the handlers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/standin_group_members.h"

namespace standin {

class StandinService;

inline constexpr char kListManagePath[] = "v1/group/list-manage";
inline constexpr char kManageSettingPath[] = "v1/group/manage-setting";
inline constexpr char kRemoveMemberPath[] = "v1/group/remove-member";
inline constexpr char kGagMemberPath[] = "v1/group/gag-member";
inline constexpr char kGroupInvitePath[] = "v1/group/invite";
inline constexpr char kTransferGroupPath[] = "v1/group/transfer-group";
inline constexpr char kBotInvitedMsg[] = "机器人已加入群聊";
inline constexpr char kFriendInvitedMsg[] = "邀请已发送";

class GroupManageStandin {
 public:
  GroupManageStandin(StandinService& service, GroupMembersStandin::MembersEditor members);
  ~GroupManageStandin();
  GroupManageStandin(const GroupManageStandin&) = delete;
  GroupManageStandin& operator=(const GroupManageStandin&) = delete;

  // That endpoint answers code -1 with `msg` while set (none: it accepts again).
  void setRefusal(const std::string& path, std::optional<std::string> msg);
  // While set, every endpoint of this object answers 500 with an empty body.
  void setOffline(bool offline);
  using Reported = std::function<void(const std::string& groupId, const std::string& id)>;
  // An accepted bot invitation: the bot's id.
  void setOnBotInvited(Reported fn);
  // An accepted transfer: the new owner's id.
  void setOnTransferred(Reported fn);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo: a group of 10,000 members the demo user owns, groups of 50 and 30, answers held
// so that a shorter search text is answered after a longer one, and the bots and records
// following invitations and transfers.
void installGroupManageDemo(StandinService& service, GroupMembersStandin& members);

}  // namespace standin
