/*
 * Shows the members tied to one tag and lets the user remove them, and has a second dialog that
 * ties a further group member to the tag. In the first, load() gathers pages in loaded_ and
 * applyFilter() derives shown_, which the row model reads; its search works on the loaded members
 * and sends nothing. The second searches through a MemberPicker, whose member source also feeds
 * its list. A relation made there, like a finished edit, closes the member page as well, and that
 * page's close callback lets the opener reload.
 */
#include "features/groups/views/group_tag_members_page.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <algorithm>
#include <any>
#include <map>
#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "core/text/plain_text.h"
#include "features/groups/group_members.h"
#include "features/groups/group_members_api.h"
#include "features/groups/views/group_bots_parts.h"
#include "features/groups/views/group_member_list_view.h"
#include "features/groups/views/group_members_rows.h"
#include "features/groups/views/group_tag_dialogs.h"
#include "features/groups/views/group_tag_parts.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/palette.h"

namespace groups {

namespace {

constexpr int kTagMemberRowHeight = 52;
// How near the end of the list the next page is asked for.
constexpr double kTagMembersScrollSlack = 60;

}  // namespace

// Reads shown_, not loaded_, so an index is a position in the filtered list and shown_ must not
// change without a reset of the list.
class GroupTagMembersPage::Model : public ui::LazyListModel {
 public:
  struct TagMemberRowParts {
    MemberRow* member = nullptr;
    Gtk::Button* remove = nullptr;
  };

  explicit Model(GroupTagMembersPage& page) : page_(page) {}

  int rowCount() const override { return static_cast<int>(page_.shown_.size()); }
  std::string rowKey(int index) const override {
    return page_.shown_[static_cast<std::size_t>(index)].user().userid();
  }

  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->get_style_context()->add_class("group-tag-member-row");
    TagMemberRowParts parts;
    parts.member = Gtk::make_managed<MemberRow>(false);
    parts.remove = Gtk::make_managed<Gtk::Button>("移除");
    parts.remove->get_style_context()->add_class("group-tag-remove");
    parts.remove->set_valign(Gtk::ALIGN_CENTER);
    GroupTagMembersPage* page = &page_;
    MemberRow* member = parts.member;
    // Asks the member row for its user at the time of the click, because the widget may have been
    // bound to another member since it was built.
    parts.remove->signal_clicked().connect(
        [page, member] { page->removeTagMember(member->userId()); });
    row->pack_start(*parts.member, Gtk::PACK_EXPAND_WIDGET);
    row->pack_start(*parts.remove, Gtk::PACK_SHRINK);
    row->show_all();
    rows_[row] = parts;
    return row;
  }

  // `index` must lie within shown_. The role label is hidden after bind(), on each binding, so a
  // reused row does not show it either.
  void bindRow(Gtk::Widget& row, int index) override {
    TagMemberRowParts& parts = rows_.at(&row);
    const proto::GroupMember& member = page_.shown_[static_cast<std::size_t>(index)];
    parts.member->bind(member);
    parts.member->role().hide();
    // The buttons all read the same, so the accessible name adds the nickname to tell them apart.
    parts.remove->get_accessible()->set_name("移除 " + member.user().nickname());
  }

 private:
  GroupTagMembersPage& page_;
  std::map<Gtk::Widget*, TagMemberRowParts> rows_;
};

GroupTagMembersPage::GroupTagMembersPage(ui::DialogRoute& route, core::Container& container,
                                         std::string groupId, GroupTag tag)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      container_(container),
      groupId_(std::move(groupId)),
      tag_(std::move(tag)),
      model_(std::make_unique<Model>(*this)) {
  addGroupMembersCss();
  addGroupTagsCss();
  edit_ = groupBotsIconButton("document-edit-symbolic", "编辑标签组", nullptr);
  edit_->signal_clicked().connect([this] { openEditDialog(); });
  // The back arrow gets its own weak route, so it neither keeps a closed dialog alive nor needs
  // this page to exist.
  std::weak_ptr<ui::DialogRoute> self = route_;
  Gtk::Box* card = groupTagCard("标签组成员", kTagPageWidth, kTagMembersPageHeight,
                                [self] {
                                  if (auto open = self.lock()) open->pop();
                                },
                                edit_);
  search_ = buildMemberSearchField();
  search_->set_placeholder_text("搜索成员");
  search_->get_accessible()->set_name("搜索成员");
  search_->get_style_context()->add_class("group-tag-search");
  search_->signal_changed().connect([this] { onTagMemberSearchChanged(search_->get_text()); });
  card->pack_start(*search_, Gtk::PACK_SHRINK);
  relate_ = Gtk::make_managed<Gtk::Button>("关联成员");
  relate_->set_image_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
  relate_->set_always_show_image(true);
  relate_->get_style_context()->add_class("group-tag-relate-open");
  relate_->signal_clicked().connect([this] { openRelatePage(); });
  card->pack_start(*relate_, Gtk::PACK_SHRINK);
  empty_ = groupTagEmptyLabel();
  card->pack_start(*empty_, Gtk::PACK_SHRINK);
  scroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kTagMemberRowHeight;
  list_ = Gtk::make_managed<ui::LazyList>(*model_, options);
  scroller_->add(*list_);
  scroller_->set_vexpand(true);
  scroller_->get_vadjustment()->signal_value_changed().connect([this] {
    auto adjustment = scroller_->get_vadjustment();
    // `end` is the largest scroll value. With an upper bound of 1000 and a page of 400 it is 600,
    // and the next page is asked for beyond 540. Content that fits the view gives 0, and without
    // the first test it would count as scrolled to the end.
    const double end = adjustment->get_upper() - adjustment->get_page_size();
    if (end > 0 && adjustment->get_value() > end - kTagMembersScrollSlack) onTagMembersScroll();
  });
  card->pack_start(*scroller_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Must follow show_all(), which would leave the empty label and the list both visible. Until the
  // first page arrives, the label stands in place of the list.
  applyFilter();
  loadTagMembers();
}

GroupTagMembersPage::~GroupTagMembersPage() = default;

std::shared_ptr<ui::DialogRoute> GroupTagMembersPage::show(Gtk::Widget& context,
                                                           core::Container& container,
                                                           const std::string& groupId,
                                                           const GroupTag& tag,
                                                           std::function<void()> onClosed) {
  return pushGroupTagDialog(
      context,
      [&](ui::DialogRoute& r) {
        return Gtk::make_managed<GroupTagMembersPage>(r, container, groupId, tag);
      },
      [onClosed = std::move(onClosed)](std::any) {
        if (onClosed) onClosed();
      });
}

Gtk::Widget* GroupTagMembersPage::rowWidget(int index) const { return list_->rowWidget(index); }

// loaded_ is kept until the new page 1 has arrived, so the list does not go blank during a reload.
// generation_ must rise before startLoad() passes it on.
void GroupTagMembersPage::loadTagMembers() {
  ++generation_;
  hasMore_ = true;
  startLoad(1);
}

void GroupTagMembersPage::onTagMembersScroll() {
  // The scroll signal comes many times near the end; loading_ lets one of them through per page.
  if (loading_ || !hasMore_) return;
  startLoad(page_ + 1);
}

void GroupTagMembersPage::startLoad(int page) {
  loading_ = true;
  tasks_.spawn(load(page, generation_));
}

// Adds one page to loaded_ and lets applyFilter() refresh the view. A refused request changes
// neither page_ nor hasMore_, so scrolling can ask again.
core::Task<void> GroupTagMembersPage::load(int page, std::uint64_t generation) {
  std::weak_ptr<bool> alive = alive_;
  auto request = listTagGroupMembers(groupId_, tag_.id, page);
  const proto::GroupMemberListResponse answer = co_await std::move(request);
  // An answer from an earlier generation must not clear loading_, which by now stands for the
  // newer request.
  if (alive.expired() || generation != generation_) co_return;
  loading_ = false;
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return;
  }
  // Cleared just after a successful answer, so a failed reload leaves the old members in place.
  if (page == 1) loaded_.clear();
  loaded_.insert(loaded_.end(), answer.members().begin(), answer.members().end());
  page_ = page;
  // Counts the members in the answer, not those that pass the filter; otherwise a search text
  // could end the paging early.
  hasMore_ = answer.members_size() >= kTagMemberPageSize;
  applyFilter();
}

void GroupTagMembersPage::onTagMemberSearchChanged(const std::string& text) {
  // The text is lowered once here and each nickname in applyFilter(), so the match ignores case.
  filter_ = core::lowerText(text);
  applyFilter();
}

// Kept in force over later pages too, so the list always matches the search text.
void GroupTagMembersPage::applyFilter() {
  // Rebuilds shown_ from scratch in the order of loaded_. A filter "an" is found inside "dana" and
  // not in "bob"; user ids are not searched.
  shown_.clear();
  for (const proto::GroupMember& member : loaded_) {
    if (filter_.empty() ||
        core::lowerText(member.user().nickname()).find(filter_) != std::string::npos) {
      shown_.push_back(member);
    }
  }
  // Comes after the rebuild, as the list reads its row count and keys from shown_.
  list_->reset();
  const bool empty = shown_.empty();
  // An empty list under a search says that nothing matched, not that the tag has no members.
  empty_->set_text(filter_.empty() ? "暂无成员" : "未找到匹配成员");
  empty_->set_visible(empty);
  scroller_->set_visible(!empty);
}

// Sends nothing itself: the request starts from the confirm callback. That runs later, so it holds
// its own copy of userId and tests alive_ before it touches the page.
std::shared_ptr<ui::DialogRoute> GroupTagMembersPage::removeTagMember(const std::string& userId) {
  std::weak_ptr<bool> alive = alive_;
  GroupTagMembersPage* page = this;
  return ui::SimpleConfirmDialog::show(
      *this, "是否移除该成员？",
      [alive, page, userId] {
        if (alive.lock()) page->tasks_.spawn(page->cancelRelate(userId));
      },
      {}, ui::palette().dialogSurface);
}

// Takes userId by value because the coroutine still needs it after the wait, when a caller's
// reference might be gone.
core::Task<void> GroupTagMembersPage::cancelRelate(std::string userId) {
  std::weak_ptr<bool> alive = alive_;
  auto request = cancelTagRelate(userId, tag_.id);
  const std::string body = co_await std::move(request);
  if (alive.expired()) co_return;
  const std::optional<MemberAnswer> answer = readMemberAnswer(body);
  // With no readable answer the member stays in the list, since the removal is not confirmed.
  if (!answer) co_return;
  if (answer->failed) {
    app::showToast(answer->msg);
    co_return;
  }
  app::showToast(kTagRelateCancelled);
  auto isMember = [&](const proto::GroupMember& m) { return m.user().userid() == userId; };
  // Takes the member out of loaded_, not just shown_, or the next applyFilter() would bring it
  // back. No reload is needed, and the pages already loaded stay.
  loaded_.erase(std::remove_if(loaded_.begin(), loaded_.end(), isMember), loaded_.end());
  applyFilter();
}

std::shared_ptr<ui::DialogRoute> GroupTagMembersPage::openRelatePage() {
  std::weak_ptr<bool> alive = alive_;
  GroupTagMembersPage* page = this;
  // `related` is true when a member was tied to the tag. This page then closes too, and its own
  // close callback makes the tag list reload; after a plain close the members are loaded afresh.
  return GroupTagRelatePage::show(*this, container_, groupId_, tag_.id, [alive, page](bool related) {
    if (!alive.lock()) return;
    if (related) {
      page->closePage();
    } else {
      page->loadTagMembers();
    }
  });
}

std::shared_ptr<ui::DialogRoute> GroupTagMembersPage::openEditDialog() {
  std::weak_ptr<bool> alive = alive_;
  GroupTagMembersPage* page = this;
  // tag_ is this page's own copy and would be out of date after a saved edit or a deletion, so the
  // page closes rather than show it.
  return GroupTagEditDialog::show(*this, container_, groupId_, tag_, [alive, page] {
    if (alive.lock()) page->closePage();
  });
}

// The route is held weakly, so a call after the dialog has gone does nothing.
void GroupTagMembersPage::closePage() {
  if (auto open = route_.lock()) open->pop();
}

GroupTagRelatePage::GroupTagRelatePage(ui::DialogRoute& route, core::Container& container,
                                       std::string groupId, std::int64_t tagGroupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      route_(route.weak_from_this()),
      container_(container),
      groupId_(std::move(groupId)),
      tagGroupId_(tagGroupId) {
  addGroupMembersCss();
  addGroupTagsCss();
  std::weak_ptr<ui::DialogRoute> self = route_;
  Gtk::Box* card = groupTagCard("选择成员", kTagPageWidth, kTagMembersPageHeight, [self] {
    if (auto open = self.lock()) open->pop();
  });
  auto members = container_.get(groupMembersProvider, groupId_);
  // The picker and the list below share one member source: a search through the picker changes
  // what the list shows.
  picker_ = std::make_unique<MemberPicker>(members);
  search_ = buildMemberSearchField();
  search_->get_style_context()->add_class("group-tag-search");
  search_->signal_changed().connect([this] { searchTagRelateMembers(search_->get_text()); });
  card->pack_start(*search_, Gtk::PACK_SHRINK);
  list_ = Gtk::make_managed<MemberListView>(
      members,
      [this]() -> Gtk::Widget* {
        auto* row = Gtk::make_managed<TapMemberRow>();
        // The user is read from the row at the time of the tap, as the binder below can give the
        // row another member.
        row->setOnTap([this, row] { confirmTagRelate(row->row().userId()); });
        return row;
      },
      [](Gtk::Widget& widget, const proto::GroupMember& member) {
        // The cast holds because the factory above makes nothing but TapMemberRow.
        auto& row = static_cast<TapMemberRow&>(widget);
        row.row().bind(member);
        row.setAccessibleName(member.user().nickname());
      });
  list_->onEndReached = [this] { onTagRelateScroll(); };
  card->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Sets the starting list with an empty keyword; no change signal comes from the untouched field.
  searchTagRelateMembers("");
}

// The picker is released first, while the other members still exist.
GroupTagRelatePage::~GroupTagRelatePage() { picker_.reset(); }

std::shared_ptr<ui::DialogRoute> GroupTagRelatePage::show(Gtk::Widget& context,
                                                          core::Container& container,
                                                          const std::string& groupId,
                                                          std::int64_t tagGroupId,
                                                          std::function<void(bool)> onClosed) {
  return pushGroupTagDialog(
      context,
      [&](ui::DialogRoute& r) {
        return Gtk::make_managed<GroupTagRelatePage>(r, container, groupId, tagGroupId);
      },
      [onClosed = std::move(onClosed)](std::any result) {
        // The pointer form of any_cast yields null for another type instead of throwing, so the
        // value cast after it is reached for a bool alone. A result of true gives true; no result,
        // false or an int 1 gives false.
        const bool related = result.has_value() && std::any_cast<bool>(&result) &&
                             std::any_cast<bool>(result);
        if (onClosed) onClosed(related);
      });
}

void GroupTagRelatePage::searchTagRelateMembers(const std::string& keyword) {
  picker_->search(keyword);
}

void GroupTagRelatePage::onTagRelateScroll() { picker_->loadMore(); }

std::shared_ptr<ui::DialogRoute> GroupTagRelatePage::confirmTagRelate(const std::string& userId) {
  // The member may have left the loaded list since the row was bound; then no dialog opens. The
  // pointer serves for the nickname here, while the later callback keeps the id, which stays valid
  // if the list changes.
  const proto::GroupMember* member = picker_->members().findMember(userId);
  if (!member) return nullptr;
  std::weak_ptr<bool> alive = alive_;
  GroupTagRelatePage* page = this;
  return ui::PhraseConfirmDialog::show(*this, member->user().nickname(), "确认将", "与此标签关联",
                                       [alive, page, userId] {
                                         if (alive.lock()) page->tasks_.spawn(page->relate(userId));
                                       });
}

// A refusal shows its message and leaves the dialog open for another choice.
core::Task<void> GroupTagRelatePage::relate(std::string userId) {
  std::weak_ptr<bool> alive = alive_;
  auto request = relateTagMember(userId, tagGroupId_);
  const std::string body = co_await std::move(request);
  if (alive.expired()) co_return;
  const std::optional<MemberAnswer> answer = readMemberAnswer(body);
  if (!answer) co_return;
  if (answer->failed) {
    app::showToast(answer->msg);
    co_return;
  }
  app::showToast(kTagRelated);
  // The value true reaches the callback built in show() and tells the member page that a relation
  // was made; the back arrow closes without it.
  if (auto open = route_.lock()) open->pop(true);
}

}  // namespace groups
