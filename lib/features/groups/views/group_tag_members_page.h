// GroupTagMembersPage: the members carrying one group tag, searched locally, paged 50 at a
// time, each with "移除"; it opens the tag's edit dialog and GroupTagRelatePage, which picks a
// group member to carry the tag. A relate, a saved edit or a deletion closes the page; when
// the picker closes otherwise the page loads again from its first page. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/group.pb.h"
#include "features/groups/group_tags.h"

namespace Gtk {
class Button;
class Entry;
class Label;
class ScrolledWindow;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace groups {

class MemberListView;
class MemberPicker;

class GroupTagMembersPage : public Gtk::Box {
 public:
  GroupTagMembersPage(ui::DialogRoute& route, core::Container& container, std::string groupId,
                      GroupTag tag);
  ~GroupTagMembersPage() override;
  // `onClosed` runs once the page has closed, for any reason.
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId, const GroupTag& tag,
                                               std::function<void()> onClosed);

  const std::vector<proto::GroupMember>& loadedMembers() const { return loaded_; }
  const std::vector<proto::GroupMember>& shownMembers() const { return shown_; }
  bool hasMore() const { return hasMore_; }
  int page() const { return page_; }
  Gtk::Entry& searchField() { return *search_; }
  Gtk::Label& emptyLabel() { return *empty_; }
  Gtk::Button& relateButton() { return *relate_; }
  Gtk::Button& editButton() { return *edit_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  Gtk::Widget* rowWidget(int index) const;

  // Page 1 again, replacing the list.
  void loadTagMembers();
  void onTagMemberSearchChanged(const std::string& text);
  // The list neared its end: the next page, unless one is on its way or none is left.
  void onTagMembersScroll();
  // Asks "是否移除该成员？" first.
  std::shared_ptr<ui::DialogRoute> removeTagMember(const std::string& userId);
  std::shared_ptr<ui::DialogRoute> openRelatePage();
  std::shared_ptr<ui::DialogRoute> openEditDialog();

  class Model;

 private:
  void startLoad(int page);
  core::Task<void> load(int page, std::uint64_t generation);
  core::Task<void> cancelRelate(std::string userId);
  void applyFilter();
  void closePage();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string groupId_;
  GroupTag tag_;
  std::vector<proto::GroupMember> loaded_;
  std::vector<proto::GroupMember> shown_;
  std::string filter_;
  int page_ = 1;
  bool hasMore_ = true;
  bool loading_ = false;
  std::uint64_t generation_ = 0;
  std::unique_ptr<Model> model_;
  Gtk::Entry* search_ = nullptr;
  Gtk::Label* empty_ = nullptr;
  Gtk::Button* relate_ = nullptr;
  Gtk::Button* edit_ = nullptr;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  ui::LazyList* list_ = nullptr;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class GroupTagRelatePage : public Gtk::Box {
 public:
  // The route closes with `true` after a relate.
  GroupTagRelatePage(ui::DialogRoute& route, core::Container& container, std::string groupId,
                     std::int64_t tagGroupId);
  ~GroupTagRelatePage() override;
  // `onClosed` gets whether a member was related.
  static std::shared_ptr<ui::DialogRoute> show(Gtk::Widget& context, core::Container& container,
                                               const std::string& groupId,
                                               std::int64_t tagGroupId,
                                               std::function<void(bool related)> onClosed);

  Gtk::Entry& searchField() { return *search_; }
  MemberListView& listView() { return *list_; }
  const MemberPicker& picker() const { return *picker_; }

  void searchTagRelateMembers(const std::string& keyword);
  void onTagRelateScroll();
  // The confirm dialog for the member, then the request.
  std::shared_ptr<ui::DialogRoute> confirmTagRelate(const std::string& userId);

 private:
  core::Task<void> relate(std::string userId);

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string groupId_;
  std::int64_t tagGroupId_;
  std::unique_ptr<MemberPicker> picker_;
  Gtk::Entry* search_ = nullptr;
  MemberListView* list_ = nullptr;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
