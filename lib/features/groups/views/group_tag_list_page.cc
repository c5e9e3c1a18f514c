/*
 * Shows a group's tags in a modal card, page by page, and lets a manager sort them. Answers of
 * listGroupTags() are read into tags_, which the row model reads by index, so a change to tags_ is
 * followed at once by reset(), removed() or inserted() on the list. loadGroupTags() opens a new
 * generation, which voids the answers of earlier loads; scrolling asks for further pages within
 * it. A drop leaves tags_ alone: the new order goes to the server and a fresh load brings it back.
 * Coroutines test a weak alive_ when an answer arrives, before using the page again.
 */
#include "features/groups/views/group_tag_list_page.h"

#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/groups/group_members_api.h"
#include "features/groups/views/group_bots_parts.h"
#include "features/groups/views/group_members_rows.h"
#include "features/groups/views/group_tag_dialogs.h"
#include "features/groups/views/group_tag_members_page.h"
#include "features/groups/views/group_tag_parts.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/reorderable_list.h"
#include "core/text/json_text.h"

namespace groups {

namespace {

constexpr int kTagRowEstimate = 44;
constexpr int kTagAddSlot = 32;
constexpr char kTagHandleIcon[] = "open-menu-symbolic";

// Drops the tags of `into` whose id comes again in `page`, then appends the page: a tag
// that moved between pages stands where its newer page put it.
void mergeTagPage(std::vector<GroupTag>& into, const std::vector<GroupTag>& page) {
  // With ids 1, 3, 2 in `into` and a page of 3, 4, the old 3 is taken out first and the result is
  // 1, 2, 3, 4.
  for (const GroupTag& tag : page) {
    into.erase(std::remove_if(into.begin(), into.end(),
                              [&](const GroupTag& held) { return held.id == tag.id; }),
               into.end());
  }
  into.insert(into.end(), page.begin(), page.end());
}

}  // namespace

// Ties row widgets to entries of tags_. A widget can be bound to another index later, so its parts
// are found by its address and its index is whatever bindRow() wrote last.
class GroupTagListPage::Model : public ui::ReorderableListModel {
 public:
  struct TagRowParts {
    Gtk::EventBox* handle = nullptr;
    ui::TapArea* tap = nullptr;
    Gtk::Label* name = nullptr;
    Gtk::Image* chevron = nullptr;
  };

  explicit Model(GroupTagListPage& page) : page_(page) {}

  int rowCount() const override { return static_cast<int>(page_.tags_.size()); }
  // The id names the row because a tag's index and text can both change while it stays the same
  // tag.
  std::string rowKey(int index) const override {
    return std::to_string(page_.tags_[static_cast<std::size_t>(index)].id);
  }

  Gtk::Widget* createRow(int) override {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    row->get_style_context()->add_class("group-tag-row");
    TagRowParts parts;
    parts.handle = Gtk::make_managed<Gtk::EventBox>();
    parts.handle->get_style_context()->add_class("group-tag-handle");
    parts.handle->set_tooltip_text("拖动排序");
    auto* grip = Gtk::make_managed<Gtk::Image>();
    grip->set_from_icon_name(kTagHandleIcon, Gtk::ICON_SIZE_BUTTON);
    parts.handle->add(*grip);
    parts.handle->set_valign(Gtk::ALIGN_CENTER);
    parts.tap = Gtk::make_managed<ui::TapArea>();
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    parts.name = Gtk::make_managed<Gtk::Label>();
    parts.name->get_style_context()->add_class("group-tag-name");
    parts.name->set_xalign(0);
    parts.name->set_ellipsize(Pango::ELLIPSIZE_END);
    parts.chevron = Gtk::make_managed<Gtk::Image>();
    parts.chevron->set_from_icon_name("go-next-symbolic", Gtk::ICON_SIZE_MENU);
    parts.chevron->get_style_context()->add_class("group-tag-chevron");
    line->pack_start(*parts.name, Gtk::PACK_EXPAND_WIDGET);
    line->pack_start(*parts.chevron, Gtk::PACK_SHRINK);
    parts.tap->add(*line);
    GroupTagListPage* page = &page_;
    Model* self = this;
    Gtk::Widget* rowWidget = row;
    // Looks the index up at the time of the tap, since the row may show another tag by then than
    // when it was built. An unbound row has no entry and the tap does nothing; openTagMembers()
    // turns away anyone who is not a manager.
    parts.tap->setOnTap([page, self, rowWidget] {
      auto it = self->bound_.find(rowWidget);
      if (it != self->bound_.end()) page->openTagMembers(it->second);
    });
    row->pack_start(*parts.handle, Gtk::PACK_SHRINK);
    row->pack_start(*parts.tap, Gtk::PACK_EXPAND_WIDGET);
    row->show_all();
    rows_[row] = parts;
    return row;
  }

  // `index` must lie within tags_, as it is not checked here; at() throws for a widget that
  // createRow() did not make.
  void bindRow(Gtk::Widget& row, int index) override {
    TagRowParts& parts = rows_.at(&row);
    bound_[&row] = index;
    const GroupTag& tag = page_.tags_[static_cast<std::size_t>(index)];
    parts.name->set_text(tag.tag);
    parts.tap->setAccessibleName(tag.tag);
    parts.tap->setHandCursor(page_.manager_);
    // Under a search the rows are a subset, and a position among them says nothing about the order
    // of the whole group. The handle depends on manager_ and keyword_, so the code that changes
    // either resets the list to have the rows bound again.
    parts.handle->set_visible(page_.manager_ && page_.keyword_.empty());
    parts.chevron->set_visible(page_.manager_);
  }

  void unbindRow(Gtk::Widget& row) override { bound_.erase(&row); }

  Gtk::Widget* dragHandle(Gtk::Widget& row) override { return rows_.at(&row).handle; }

 private:
  GroupTagListPage& page_;
  std::map<Gtk::Widget*, TagRowParts> rows_;
  std::map<Gtk::Widget*, int> bound_;
};

GroupTagListPage::GroupTagListPage(ui::DialogRoute& route, core::Container& container,
                                   std::string groupId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      groupId_(std::move(groupId)),
      model_(std::make_unique<Model>(*this)) {
  addGroupMembersCss();
  addGroupTagsCss();
  // The slot keeps its size while the button in it is hidden, so the header does not shift when
  // manager rights come or go.
  auto* addSlot = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  addSlot->set_size_request(kTagAddSlot, kTagAddSlot);
  add_ = groupBotsIconButton("list-add-symbolic", "添加标签", nullptr);
  add_->signal_clicked().connect([this] { openCreateDialog(); });
  add_->set_no_show_all(true);  // shown to managers only
  addSlot->pack_start(*add_, Gtk::PACK_EXPAND_WIDGET);
  // The back arrow holds the route weakly: the callback keeps no closed dialog alive and does
  // nothing once the route is gone.
  std::weak_ptr<ui::DialogRoute> self = route.weak_from_this();
  Gtk::Box* card = groupTagCard("标签组设置", kTagPageWidth, kTagListPageHeight,
                                [self] {
                                  if (auto open = self.lock()) open->pop();
                                },
                                addSlot);
  search_ = buildMemberSearchField();
  search_->get_style_context()->add_class("group-tag-search");
  search_->signal_changed().connect([this] { onTagListSearchChanged(search_->get_text()); });
  card->pack_start(*search_, Gtk::PACK_SHRINK);
  ui::LazyList::Options options;
  options.estimatedRowHeight = kTagRowEstimate;
  list_ = Gtk::make_managed<ui::ReorderableList>(*model_, options);
  list_->onReorder = [this](int from, int to) { reorderGroupTags(from, to); };
  list_->scroller().signal_edge_reached().connect([this](Gtk::PositionType position) {
    if (position == Gtk::POS_BOTTOM) onTagListScroll();
  });
  list_->set_vexpand(true);
  card->pack_start(*list_, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*card, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  auto info = container_.get(chat::chatInfoProvider, groupId_);
  // Listening starts after add_ and list_ are built because evaluateManager() uses both. The
  // direct call below sets the rights without waiting for a change.
  infoSub_ = info->listen([this](const chat::ChatInfo&) { evaluateManager(); });
  evaluateManager();
  loadGroupTags();
}

// The listener calls into this page, so it is dropped before the members are destroyed.
GroupTagListPage::~GroupTagListPage() { infoSub_.reset(); }

std::shared_ptr<ui::DialogRoute> GroupTagListPage::show(Gtk::Widget& context,
                                                        core::Container& container,
                                                        const std::string& groupId) {
  return pushGroupTagDialog(
      context,
      [&](ui::DialogRoute& r) { return Gtk::make_managed<GroupTagListPage>(r, container, groupId); },
      {});
}

Gtk::Widget* GroupTagListPage::rowWidget(int index) const { return list_->list().rowWidget(index); }

// The owner manages in any chat type, while the admin level counts in a CT_GROUP chat alone. Rows
// read manager_ when they are bound, hence the reset on a change; manager_ starts false, so the
// first call for a plain member leaves the list as it is.
void GroupTagListPage::evaluateManager() {
  const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, groupId_)->state();
  const bool manager =
      chat::isChatOwner(info) || (info.chatType == proto::CT_GROUP && info.myLevel == kAdminLevel);
  const bool changed = manager != manager_;
  manager_ = manager;
  add_->set_visible(manager_);
  if (changed) list_->list().reset();
}

// The rows on show stay until page 1 replaces them. generation_ must rise before startLoad(),
// which hands it to the request.
void GroupTagListPage::loadGroupTags() {
  ++generation_;
  hasMore_ = true;
  startLoad(1);
}

void GroupTagListPage::onTagListSearchChanged(const std::string& text) {
  // The handles change just when the text turns from empty to set or back: "" to "a" resets the
  // rows at once, "a" to "ab" waits for the answer.
  const bool handlesChange = keyword_.empty() != text.empty();
  keyword_ = text;
  if (handlesChange) list_->list().reset();
  loadGroupTags();
}

void GroupTagListPage::onTagListScroll() {
  // sorting_ counts too, because sendOrder() starts from page_ and hasMore_ and fetches the
  // remaining pages itself.
  if (loading_ || !hasMore_ || sorting_) return;
  startLoad(page_ + 1);
}

void GroupTagListPage::startLoad(int page) {
  // Raised before the task is spawned, so a second scroll event cannot ask for the same page
  // again.
  loading_ = true;
  tasks_.spawn(loadPage(page, generation_));
}

core::Task<void> GroupTagListPage::loadPage(int page, std::uint64_t generation) {
  std::weak_ptr<bool> alive = alive_;
  auto request = listGroupTags(groupId_, page, keyword_);
  const std::string body = co_await std::move(request);
  // A stale answer leaves loading_ as it is, since the flag now belongs to the newer request.
  if (alive.expired() || generation != generation_) co_return;
  loading_ = false;
  std::optional<std::vector<GroupTag>> list = readGroupTagList(body);
  if (!list) co_return;
  // A full page means there may be more. If the total is an exact multiple of the page size, one
  // further request comes back empty and ends the paging.
  hasMore_ = static_cast<int>(list->size()) >= kGroupTagPageSize;
  page_ = page;
  if (page == 1) {
    tags_ = std::move(*list);
    list_->list().reset();
    list_->list().scrollToOffset(0);
    co_return;
  }
  // Tags can shift between pages during scrolling, so one that comes again is taken out of its old
  // place first. Each removal is reported with the index it had, to keep the list in step with
  // tags_. Ids 5, 6, 7 and a page of 6, 8 give removed(1, 1), then inserted(2, 2) and the order 5,
  // 7, 6, 8.
  for (const GroupTag& tag : *list) {
    auto held = std::find_if(tags_.begin(), tags_.end(),
                             [&](const GroupTag& t) { return t.id == tag.id; });
    if (held == tags_.end()) continue;
    const int at = static_cast<int>(held - tags_.begin());
    tags_.erase(held);
    list_->list().removed(at, 1);
  }
  const int at = static_cast<int>(tags_.size());
  tags_.insert(tags_.end(), list->begin(), list->end());
  if (!list->empty()) list_->list().inserted(at, static_cast<int>(list->size()));
}

// Drops the search so that a new or renamed tag is not hidden by it. Clearing the field already
// runs onTagListSearchChanged(), and the early return avoids a second request.
void GroupTagListPage::reloadAfterDialog() {
  if (!search_->get_text().empty()) {
    search_->set_text("");  // the change reloads
    return;
  }
  keyword_.clear();
  loadGroupTags();
}

// Builds the new order in a copy. For A, B, C, D with `from` 0 and `to` 2, taking A out leaves B,
// C, D and inserting at 2 gives B, C, A, D.
void GroupTagListPage::reorderGroupTags(int from, int to) {
  const int count = static_cast<int>(tags_.size());
  if (!manager_ || !keyword_.empty() || sorting_ || from < 0 || from >= count) return;
  to = std::clamp(to, 0, count - 1);
  if (from == to) return;
  std::vector<GroupTag> order = tags_;
  GroupTag moved = std::move(order[static_cast<std::size_t>(from)]);
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, std::move(moved));
  tasks_.spawn(sendOrder(std::move(order), generation_));
}

// `order` is owned by the coroutine, so a load that replaces tags_ during a wait does not disturb
// it.
core::Task<void> GroupTagListPage::sendOrder(std::vector<GroupTag> order,
                                             std::uint64_t generation) {
  std::weak_ptr<bool> alive = alive_;
  sorting_ = true;
  std::string toast;
  bool sorted = false;
  {
    app::LoadingScope loading;
    try {
      // Weights count over the whole group: the pages not shown yet come first.
      bool more = hasMore_;
      int page = page_;
      // Goes on from the last page shown until a short one: with page_ at 2 it asks for 3, then 4
      // if 3 was full. The empty keyword fits the shown pages because a reorder is refused while a
      // search is set.
      while (more) {
        ++page;
        auto request = listGroupTags(groupId_, page, "");
        const std::string body = co_await std::move(request);
        if (alive.expired()) co_return;
        std::optional<std::vector<GroupTag>> list = readGroupTagList(body);
        // An order with a gap must not be sent, so one unreadable page ends the whole reorder and
        // the catch below reports it.
        if (!list) throw std::runtime_error("标签列表加载失败");
        mergeTagPage(order, *list);
        more = static_cast<int>(list->size()) >= kGroupTagPageSize;
      }
      const std::string sortText = groupTagSortText(groupId_, order);
      auto request = sortGroupTags(sortText, groupId_);
      const std::string answer = co_await std::move(request);
      if (alive.expired()) co_return;
      const nlohmann::json reply = core::parseJson(answer);
      if (reply.is_discarded()) throw std::runtime_error("the answer is not JSON");
      if (!reply.is_object()) throw std::runtime_error("应答不是对象");
      auto code = reply.find("code");
      // Success is the integer 1; a missing code or the text "1" counts as a refusal.
      if (code != reply.end() && code->is_number_integer() && code->get<int>() == 1) {
        sorted = true;
        toast = kTagSortDone;
      } else {
        auto msg = reply.find("msg");
        toast = msg != reply.end() && msg->is_string() ? msg->get<std::string>()
                                                       : std::string(kTagSortFailed);
      }
    } catch (const std::exception& e) {
      toast = std::string(kTagSortFailedPrefix) + e.what();
    }
  }
  sorting_ = false;
  // A failure has nothing to undo, as tags_ was not changed. The reload is left out when another
  // load, such as one from a search, has begun in the meantime.
  if (sorted && generation == generation_) loadGroupTags();
  app::showToast(toast);
}

std::shared_ptr<ui::DialogRoute> GroupTagListPage::openCreateDialog() {
  if (!manager_) return nullptr;
  // The callback holds the page as a plain pointer, so the weak alive_ tells it whether the page
  // still exists when the dialog closes.
  std::weak_ptr<bool> alive = alive_;
  return GroupTagCreateDialog::show(*this, container_, groupId_, [alive, this] {
    if (alive.lock()) reloadAfterDialog();
  });
}

std::shared_ptr<ui::DialogRoute> GroupTagListPage::openTagMembers(int index) {
  // `index` comes from a row's last binding, so it is checked against the present tags_ before
  // use.
  if (!manager_ || index < 0 || index >= static_cast<int>(tags_.size())) return nullptr;
  std::weak_ptr<bool> alive = alive_;
  return GroupTagMembersPage::show(*this, container_, groupId_,
                                   tags_[static_cast<std::size_t>(index)], [alive, this] {
                                     if (alive.lock()) reloadAfterDialog();
                                   });
}

}  // namespace groups
