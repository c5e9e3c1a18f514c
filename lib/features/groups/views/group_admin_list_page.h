// GroupAdminListPage: the administrators beside the chat information page of a group (key
// groupManager), fetched again each time the page is made. "添加管理员" opens or closes the
// member picker beside it; "移除" of a row asks and makes that member plain again. While
// no list has arrived (loading or failed) one "查看更多" stands in for everything.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "core/state/subscription.h"
#include "features/conversations/conversation_item.h"
#include "features/groups/group_members.h"
#include "features/groups/views/group_list_model.h"

namespace Gtk {
class Button;
class ScrolledWindow;
}  // namespace Gtk

namespace core {
class Container;
}

namespace groups {

inline constexpr char kAddAdminLabel[] = "添加管理员";
inline constexpr char kAdminsPlaceholder[] = "查看更多";

class GroupAdminListPage : public Gtk::Box {
 public:
  GroupAdminListPage(core::Container& container, conversations::ConversationRow conversation);
  ~GroupAdminListPage() override;

  bool showsPlaceholder() const;
  Gtk::Button* addButton() const { return add_; }
  ui::LazyList* list() const { return list_; }
  const MemberList& admins() const { return admins_; }
  // The "移除" button of the row of admin `index`, while that row is in range.
  Gtk::Button* removeButton(int index) const;

 private:
  void showAdmins(const GroupAdminsHolder& holder);

  core::Container& container_;
  std::string groupId_;
  std::shared_ptr<GroupAdminsHolder> holder_;
  MemberList admins_;
  CallbackListModel model_;
  Gtk::Button* placeholder_ = nullptr;
  Gtk::Button* add_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  core::Subscription sub_;
};

}  // namespace groups
