// The right-click menu of a row of the member list: what it offers by the viewer's rights,
// the member's level and mute, the address book and the group's blockFriends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/menus/context_menu_item.h"

namespace proto {
class GroupMember;
}

namespace groups {

enum class MemberAction {
  mention,
  chat,
  addFriend,
  makeAdmin,
  removeAdmin,
  unmute,
  mute,
  removeFromGroup,
};

struct MemberChoice {
  MemberAction action = MemberAction::mention;
  std::int64_t seconds = 0;  // mute: how long; -1 for ever
};

struct MuteChoice {
  const char* title;
  std::int64_t seconds;
};
inline constexpr MuteChoice kMuteChoices[] = {
    {"10分钟", 600}, {"1小时", 3600}, {"6小时", 21600}, {"12小时", 43200}, {"永久", -1}};

struct MemberMenuContext {
  bool viewerManages = false;  // owner or administrator of the group
  bool inAddressBook = false;
  bool blockFriends = false;
};

bool isMutedMember(const proto::GroupMember& member);

// The items in their order; choosing one runs `choose` with what it stands for.
std::vector<app::ContextMenuItem> buildMemberMenu(const proto::GroupMember& member,
                                                  const MemberMenuContext& context,
                                                  std::function<void(MemberChoice)> choose);

}  // namespace groups
