// TransferOwnerPage: the group's members, searched and paged, over the shared member list of
// the group (GroupMembersNotifier). In the mode "groupTransfer" (first-level key
// groupTransfer) a tap asks and hands the group to that member; in "selectMember"
// (second-level key selectMember, from "添加管理员") it lists them and a tap does nothing.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "features/conversations/conversation_item.h"

namespace Gtk {
class Entry;
}

namespace core {
class Container;
}

namespace groups {

inline constexpr char kModeGroupTransfer[] = "groupTransfer";
inline constexpr char kModeSelectMember[] = "selectMember";
inline constexpr char kTransferredToast[] = "转让成功";

class MemberListView;
class MemberPicker;

class TransferOwnerPage : public Gtk::Box {
 public:
  TransferOwnerPage(core::Container& container, conversations::ConversationRow conversation,
                    std::string mode);
  ~TransferOwnerPage() override;

  const std::string& mode() const { return mode_; }
  Gtk::Entry& searchField() { return *search_; }
  MemberListView& listView() { return *list_; }
  const MemberPicker& picker() const { return *picker_; }
  void tapMember(const std::string& userId);

 private:
  core::Container& container_;
  std::string groupId_;
  std::string mode_;
  std::unique_ptr<MemberPicker> picker_;
  Gtk::Entry* search_ = nullptr;
  MemberListView* list_ = nullptr;
};

}  // namespace groups
