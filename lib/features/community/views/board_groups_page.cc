/*
 * Shows the groups of one board in a recycling list fed by a shared BoardGroupsList. Rows adapts
 * that data to the list: one row per group and, at times, a text strip after them. A change in the
 * data leads to onGroups, which syncs the rows, updates the footer and has the paging check the
 * end of the list. The paging and the row taps call back into the same data object.
 */
#include "features/community/views/board_groups_page.h"

#include <gtkmm/label.h>

#include "features/community/board_groups.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/community_find_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kGroupRowKind = 0;
constexpr int kGroupStripKind = 1;
constexpr int kGroupAvatar = 42;
constexpr int kGroupAvatarRadius = 4;
constexpr int kGroupRowGap = 10;
constexpr int kGroupEstimatedRow = 62;
constexpr char kGroupsEnd[] = "—— 到底了 ——";
constexpr char kGroupsEmpty[] = "还没有群加入此社区";

Gtk::Label* groupRowLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// One group's row; recycled between groups.
class BoardGroupRow : public ui::TapArea {
 public:
  BoardGroupRow() {
    row_.get_style_context()->add_class("board-group-row");
    setHoverTarget(row_);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    name_ = groupRowLabel("board-group-name");
    name_->set_ellipsize(Pango::ELLIPSIZE_END);
    line->pack_start(*name_, Gtk::PACK_SHRINK);
    count_ = groupRowLabel("board-group-count");
    line->pack_start(*count_, Gtk::PACK_SHRINK);
    texts->pack_start(*line, Gtk::PACK_SHRINK);
    intro_ = groupRowLabel("board-group-intro");
    intro_->set_ellipsize(Pango::ELLIPSIZE_END);
    // The tiny maximum keeps a long introduction from asking for more width. The label uses what
    // the expanding text column gives it and ellipsizes the rest.
    intro_->set_max_width_chars(1);
    texts->pack_start(*intro_, Gtk::PACK_SHRINK);
    row_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    apply_ = groupRowLabel("board-group-apply");
    apply_->set_text("申请");
    apply_->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_end(*apply_, Gtk::PACK_SHRINK);
    row_.set_spacing(kGroupRowGap);
    add(row_);
    show_all();
  }

  void bind(const nlohmann::json& group) {
    const std::string url = boardGroupText(group, "avatarUrl");
    // The avatar is rebuilt only for a new address. The null test covers the first bind, where an
    // empty address would equal the initial `avatarUrl_` and no avatar would be built.
    if (!avatar_ || url != avatarUrl_) {
      if (avatar_) ui::discardChild(row_, *avatar_);
      avatarUrl_ = url;
      avatar_ = ui::buildAvatarImage(url, kGroupAvatar, kGroupAvatarRadius);
      avatar_->set_valign(Gtk::ALIGN_CENTER);
      row_.pack_start(*avatar_, Gtk::PACK_SHRINK);
      // pack_start puts the new avatar behind the texts, so it is moved to the front.
      row_.reorder_child(*avatar_, 0);
      avatar_->show_all();
    }
    const std::string name = boardGroupText(group, "name");
    name_->set_text(name);
    const std::string headcount = boardGroupText(group, "headcount");
    // A headcount of "12" reads （12人） and an empty one （0人）.
    count_->set_text("（" + (headcount.empty() ? std::string("0") : headcount) + "人）");
    intro_->set_text(boardGroupText(group, "introduction"));
    setAccessibleName(name);
  }

  BoardGroupsPage::ShownGroup shown() const {
    return {name_->get_text(), count_->get_text(), intro_->get_text(), apply_->get_text()};
  }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* avatar_ = nullptr;
  std::string avatarUrl_;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* count_ = nullptr;
  Gtk::Label* intro_ = nullptr;
  Gtk::Label* apply_ = nullptr;
};

}  // namespace

class BoardGroupsPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(BoardGroupsPage& page) : page_(page) {}
  std::size_t groups() const { return page_.groups_->groups().size(); }
  // With 10 groups and an end text there are 11 rows: 0 to 9 are groups and 10 is the strip.
  // Without an end text there are 10.
  int rowCount() const override {
    return static_cast<int>(groups()) + (page_.endText().empty() ? 0 : 1);
  }
  int rowKind(int index) const override {
    return static_cast<std::size_t>(index) < groups() ? kGroupRowKind : kGroupStripKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kGroupRowKind) return Gtk::make_managed<BoardGroupRow>();
    auto* strip = Gtk::make_managed<Gtk::Label>();
    strip->get_style_context()->add_class("community-find-strip");
    strip->show();
    return strip;
  }
  // The casts rely on `row` having been made by createRow for the same kind that rowKind gives for
  // `index`.
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kGroupStripKind) {
      static_cast<Gtk::Label&>(row).set_text(page_.endText());
      return;
    }
    const auto at = static_cast<std::size_t>(index);
    auto& groupRow = static_cast<BoardGroupRow&>(row);
    groupRow.bind(page_.groups_->groups()[at]);
    // Set again on each bind; a recycled row would otherwise apply to the group at its former
    // index.
    groupRow.setOnTap([this, at] { page_.tapGroup(at); });
  }
  std::string rowKey(int index) const override {
    if (rowKind(index) != kGroupRowKind) return "strip";
    // The prefix keeps a group's key from ever equalling "strip".
    return "g" + boardGroupText(page_.groups_->groups()[static_cast<std::size_t>(index)], "groupId");
  }

 private:
  BoardGroupsPage& page_;
};

BoardGroupsPage::BoardGroupsPage(core::Container& container, std::int64_t boardId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      groups_(std::make_shared<BoardGroupsList>(container, boardId)) {
  ensureCommunityFindCss();
  get_style_context()->add_class("board-groups");
  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(
      *rows_, ui::LazyList::Options{.estimatedRowHeight = kGroupEstimatedRow});
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  groups_->onChange = [this] { onGroups(); };
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { groups_->loadBoardGroups(true); },
                            .reload = [this] { groups_->loadBoardGroups(false); }});
  // The load comes last because onGroups uses the list and `paging_`, which must exist before a
  // change can be reported.
  groups_->loadBoardGroups(false);
}

// The data object is shared and can outlive the page, while the hook captures `this`, so it is
// cleared here.
BoardGroupsPage::~BoardGroupsPage() { groups_->onChange = nullptr; }

std::string BoardGroupsPage::endText() const {
  const ListPager& pager = groups_->pager();
  // The order of the tests matters. At page 0 there is no strip even though the list is empty, and
  // an empty list gets its own text before the end mark is considered.
  if (pager.page() == 0) return {};
  if (pager.isEmpty()) return kGroupsEmpty;
  if (!pager.hasMore()) return kGroupsEnd;
  return {};
}

void BoardGroupsPage::onGroups() {
  shown_.sync(*list_, groups_->replacements(), 0, groups_->groups().size(), !endText().empty());
  paging_->controller().setFooter(groups_->pager().footerStatus());
  // No end check is made while a load is running; a change reported after it has ended makes the
  // check.
  if (!groups_->pager().loading()) paging_->checkEndSoon();
}

std::optional<BoardGroupsPage::ShownGroup> BoardGroupsPage::shownGroup(std::size_t index) const {
  // The cast gives null for the strip as well as for a missing widget, and both come back as none.
  auto* row = dynamic_cast<BoardGroupRow*>(list_->rowWidget(static_cast<int>(index)));
  if (!row) return std::nullopt;
  return row->shown();
}

void BoardGroupsPage::tapGroup(std::size_t index) {
  // No row precedes the groups, so a row index is also the index into the data.
  groups_->applyToBoardGroup(index).detach();
}

}  // namespace community
