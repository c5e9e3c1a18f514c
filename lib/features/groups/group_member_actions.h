// What the member list's menu items and the administrator list's "移除" do: the confirm
// dialog where there is one, the request, the toast, the refresh of the group's holders and
// the row change. A row is found again by user id when the answer arrives; a row that is
// gone by then is left alone, and nothing touches the rows once the page closed.
#pragma once

#include <memory>
#include <string>

#include "core/proto/group.pb.h"
#include "features/groups/group_member_menu.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace groups {

class GroupMembersNotifier;

inline constexpr char kLevelSetToast[] = "设置成功";
inline constexpr char kLevelRemovedToast[] = "移除成功";
inline constexpr char kMemberRemovedToast[] = "已移出本群";
inline constexpr char kMutedToast[] = "禁言成功";
inline constexpr char kUnmutedToast[] = "禁言已取消";
inline constexpr char kFriendAppliedToast[] = "申请成功";

struct MemberActionTarget {
  std::string chatId;         // the open group chat (the mention goes into its composer)
  proto::GroupMember member;  // the row as it was when the menu opened
  // The page's own rows; expired once the page is closed.
  std::weak_ptr<GroupMembersNotifier> rows;
};

void runMemberAction(core::Container& container, Gtk::Widget& context,
                     const MemberActionTarget& target, MemberChoice choice);

// The administrator list's "移除": asks, then makes the member plain again.
void confirmRemoveAdmin(core::Container& container, Gtk::Widget& context,
                        const proto::GroupMember& admin);

}  // namespace groups
