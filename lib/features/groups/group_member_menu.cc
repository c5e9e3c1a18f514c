/*
 * Decides which items a member's menu offers and ties each to a MemberChoice that the caller's
 * choose callback receives. The items open to each viewer come first, and a viewer who does not
 * manage the group gets no others. The rest follows from the member's level and mute at the time
 * of the call.
 */
#include "features/groups/group_member_menu.h"

#include <utility>

#include "core/proto/group.pb.h"
#include "features/groups/group_members_api.h"

namespace groups {

bool isMutedMember(const proto::GroupMember& member) { return member.isgagging() > 0; }

std::vector<app::ContextMenuItem> buildMemberMenu(const proto::GroupMember& member,
                                                  const MemberMenuContext& context,
                                                  std::function<void(MemberChoice)> choose) {
  // entry refers to choose, but each item's handler captures a copy, so handlers stay valid after
  // this function returns.
  auto entry = [&choose](const char* title, MemberChoice choice) {
    return app::ContextMenuItem::entry(title, [choose, choice] {
      if (choose) choose(choice);
    });
  };
  std::vector<app::ContextMenuItem> items;
  items.push_back(entry("@Ta", {MemberAction::mention}));
  // The address book wins over blockFriends: a known contact gets the chat item even where adding
  // friends is blocked.
  if (context.inAddressBook) {
    items.push_back(entry("聊天", {MemberAction::chat}));
  } else if (!context.blockFriends) {
    items.push_back(entry("添加好友", {MemberAction::addFriend}));
  }
  if (!context.viewerManages) return items;

  const int level = member.userlevel();
  const bool muted = isMutedMember(member);
  if (level != kOwnerLevel) items.push_back(app::ContextMenuItem::separatorItem());
  if (level == kPlainLevel) items.push_back(entry("设置管理员", {MemberAction::makeAdmin}));
  if (level == kAdminLevel) items.push_back(entry("取消管理员", {MemberAction::removeAdmin}));
  if (muted) items.push_back(entry("取消禁言", {MemberAction::unmute}));
  // A muted plain member gets the unmute item in place of the lengths; an administrator is offered
  // no lengths but can still be unmuted.
  if (level == kPlainLevel && !muted) {
    std::vector<app::ContextMenuItem> lengths;
    for (const MuteChoice& c : kMuteChoices) {
      lengths.push_back(entry(c.title, {MemberAction::mute, c.seconds}));
    }
    items.push_back(app::ContextMenuItem::submenu("禁言", std::move(lengths)));
  }
  if (level == kPlainLevel) items.push_back(entry("移出本群", {MemberAction::removeFromGroup}));
  return items;
}

}  // namespace groups
