/*
 * Lists the followers of a board in a dialog and lets a row's menu grant or withdraw the admin
 * level. BoardMembersState holds the members, the keyword and the loading flags; search, refresh
 * and paging call into it, and its onChange leads to showState, which brings the widgets in line
 * with it. Rows turns the state into list rows and passes a chosen menu entry to setBoardAdmin or
 * removeBoardAdmin. Both go through changeLevel, which asks for confirmation, sends the request
 * and then updates the state if that still exists.
 */
#include "features/community/views/board_members_page.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/spinner.h>

#include <exception>

#include "app/menus/menu_region.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/community/api.h"
#include "features/community/board_admin.h"
#include "features/community/board_members_state.h"
#include "features/community/community_answer.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_dialog.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kMemberRowKind = 0;
constexpr int kMemberTailKind = 1;
constexpr int kMemberAvatar = 40;
constexpr int kMemberLevelWidth = 80;
constexpr int kMemberRowHeight = 61;
constexpr int kMemberTailHeight = 44;
constexpr int kMembersSpinner = 16;
constexpr int kMembersInset = 16;
constexpr char kMembersMore[] = "加载更多...";
constexpr char kMembersNetworkError[] = "网络异常";

Gtk::Label* memberLabel(const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  // Single line mode takes the label's height from the font instead of the text, so an unusual
  // nickname does not make its row taller.
  label->set_single_line_mode(true);
  return label;
}

// One follower: avatar, nickname over "ID: ", the level label; the region opens its menu.
class MemberRow : public Gtk::Box {
 public:
  MemberRow() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    line->get_style_context()->add_class("board-member-row");
    avatar_ = Gtk::make_managed<BoardAvatarPreview>(kMemberAvatar);
    line->pack_start(*avatar_, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->set_valign(Gtk::ALIGN_CENTER);
    name_ = memberLabel("board-member-name");
    id_ = memberLabel("board-member-id");
    texts->pack_start(*name_, Gtk::PACK_SHRINK);
    texts->pack_start(*id_, Gtk::PACK_SHRINK);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    level_ = memberLabel("board-member-level");
    level_->set_size_request(kMemberLevelWidth, -1);
    // Replaces the left alignment from memberLabel, so the levels line up at the right edge.
    level_->set_xalign(1);
    line->pack_end(*level_, Gtk::PACK_SHRINK);
    // The region wraps the line but not the separator below it, so the menu belongs to the line
    // alone.
    region_.add(*line);
    pack_start(region_, Gtk::PACK_SHRINK);
    pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
    show_all();
  }

  void bind(const nlohmann::json& member) {
    avatar_->setValue(boardTextOf(member, "avatarUrl"));
    name_->set_text(boardTextOf(member, "nickname"));
    id_->set_text("ID: " + boardTextOf(member, "userId"));
    level_->set_text(memberLevelLabel(boardIntOf(member, "userLevel")));
  }

  app::MenuRegion& region() { return region_; }
  // Position of the member shown now, -1 before the first bind. The menu handler reads it at the
  // moment of choice, as it is connected once and the row is reused for other members.
  int index = -1;

 private:
  app::MenuRegion region_;
  BoardAvatarPreview* avatar_ = nullptr;
  Gtk::Label* name_ = nullptr;
  Gtk::Label* id_ = nullptr;
  Gtk::Label* level_ = nullptr;
};

// After the last row while more may come: a spinner while loading, else "加载更多...".
class MembersTail : public Gtk::Box {
 public:
  MembersTail() {
    set_size_request(-1, kMemberTailHeight);
    spinner_.set_size_request(kMembersSpinner, kMembersSpinner);
    more_.set_text(kMembersMore);
    more_.get_style_context()->add_class("board-members-more");
    for (Gtk::Widget* w :
         {static_cast<Gtk::Widget*>(&spinner_), static_cast<Gtk::Widget*>(&more_)}) {
      w->set_halign(Gtk::ALIGN_CENTER);
      w->set_valign(Gtk::ALIGN_CENTER);
      pack_start(*w, Gtk::PACK_EXPAND_WIDGET);
    }
    show_all();
    // A later show_all on a parent, such as the one in the page's constructor, now skips both
    // widgets and leaves their visibility to bind.
    spinner_.set_no_show_all(true);
    more_.set_no_show_all(true);
  }
  // One of the two widgets is visible at a time. The hidden spinner is also stopped, so its
  // animation does not run on unseen.
  void bind(bool loading) {
    spinner_.set_visible(loading);
    if (loading)
      spinner_.start();
    else
      spinner_.stop();
    more_.set_visible(!loading);
  }

 private:
  Gtk::Spinner spinner_;
  Gtk::Label more_;
};

}  // namespace

class BoardMembersPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(BoardMembersPage& page) : page_(page) {}
  int memberCount() const { return static_cast<int>(page_.state_->members().size()); }
  // With 20 members and more to come there are 21 rows, the tail at index 20. Once hasMore is
  // false the tail disappears and 20 remain.
  int rowCount() const override { return memberCount() + (page_.state_->hasMore() ? 1 : 0); }
  int rowKind(int index) const override {
    return index < memberCount() ? kMemberRowKind : kMemberTailKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kMemberTailKind) return Gtk::make_managed<MembersTail>();
    auto* row = Gtk::make_managed<MemberRow>();
    // The handler captures the row and not an index, because the row outlives the binding to one
    // member. The row owns the region, so the pointer is valid whenever the region calls it.
    row->region().onItemSelected = [this, row](const app::MenuRegionItem&) { chosen(*row); };
    return row;
  }
  void bindRow(Gtk::Widget& widget, int index) override {
    if (rowKind(index) == kMemberTailKind) {
      static_cast<MembersTail&>(widget).bind(page_.state_->loading());
      return;
    }
    auto& row = static_cast<MemberRow&>(widget);
    const nlohmann::json& member = page_.state_->members()[static_cast<std::size_t>(index)];
    row.bind(member);
    // Must follow each bind; a stale index would send the menu choice to another member.
    row.index = index;
    std::vector<app::MenuRegionItem> items;
    if (memberRowHasMenu(page_.state_->board(), member)) {
      items.push_back(
          app::MenuRegionItem::button(memberMenuEntry(boardIntOf(member, "userLevel"))));
    }
    // Called with an empty list too, so a recycled row loses the menu of the member it showed
    // before.
    row.region().setItems(std::move(items));
  }
  // Members are keyed by user id and not by position, so a key stays with its member when rows
  // move.
  std::string rowKey(int index) const override {
    if (rowKind(index) == kMemberTailKind) return "tail";
    return boardTextOf(page_.state_->members()[static_cast<std::size_t>(index)], "userId");
  }

 private:
  void chosen(MemberRow& row) {
    const int index = row.index;
    // The list may have become shorter since the row was bound, for example through a search, so
    // the index is checked against the present count.
    if (index < 0 || index >= memberCount()) return;
    const nlohmann::json member = page_.state_->members()[static_cast<std::size_t>(index)];
    const std::string userId = boardTextOf(member, "userId");
    const std::string nickname = boardTextOf(member, "nickname");
    // The level held in the state decides the direction, not the text of the chosen entry. The id
    // and nickname are copies, so the detached task does not depend on the list.
    if (boardIntOf(member, "userLevel") == kBoardAdminLevel) {
      page_.removeBoardAdmin(userId, nickname).detach();
    } else {
      page_.setBoardAdmin(userId, nickname).detach();
    }
  }

  BoardMembersPage& page_;
};

BoardMembersPage::BoardMembersPage(ui::DialogRoute& route, nlohmann::json board)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      state_(std::make_shared<BoardMembersState>(std::move(board))) {
  ensureBoardAdminCss();
  get_style_context()->add_class("board-members");
  set_size_request(kBoardMembersWidth, kBoardMembersHeight);

  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  header->set_margin_start(8);
  header->set_margin_end(8);
  header->set_margin_top(10);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back_.add(*arrow);
  back_.get_style_context()->add_class("board-flat");
  back_.set_tooltip_text("返回");
  // Leaves the dialog through its route; nothing is handed back to the opener.
  back_.signal_clicked().connect(ui::popWith(route));
  header->pack_start(back_, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("板块成员");
  title->get_style_context()->add_class("board-dialog-title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  auto* refreshFace = Gtk::make_managed<Gtk::Box>();
  auto* refreshIcon = Gtk::make_managed<Gtk::Image>();
  refreshIcon->set_from_icon_name("view-refresh-symbolic", Gtk::ICON_SIZE_BUTTON);
  auto* refreshSpinner = Gtk::make_managed<Gtk::Spinner>();
  refreshSpinner->set_size_request(kMembersSpinner, kMembersSpinner);
  refreshFace->pack_start(*refreshIcon, Gtk::PACK_SHRINK);
  refreshFace->pack_start(*refreshSpinner, Gtk::PACK_SHRINK);
  refreshIcon_ = refreshIcon;
  refreshSpinner_ = refreshSpinner;
  refresh_.add(*refreshFace);
  refresh_.get_style_context()->add_class("board-flat");
  refresh_.set_tooltip_text("刷新");
  refresh_.signal_clicked().connect([this] { state_->refreshBoardFollowers(); });
  header->pack_end(refresh_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  search_.set_placeholder_text("搜索成员");
  search_.get_style_context()->add_class("board-search");
  search_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  search_.get_accessible()->set_name("搜索成员");
  search_.set_margin_start(kMembersInset);
  search_.set_margin_end(kMembersInset);
  search_.set_margin_top(8);
  search_.set_margin_bottom(8);
  // Fires on each edit of the text and passes on the whole current text, including the empty one
  // when the field is cleared.
  search_.signal_changed().connect([this] { state_->onMemberSearchChanged(search_.get_text()); });
  pack_start(search_, Gtk::PACK_SHRINK);

  auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  counts->set_margin_start(kMembersInset);
  counts->set_margin_end(kMembersInset);
  counts->set_margin_bottom(8);
  count_.get_style_context()->add_class("board-count-left");
  total_.get_style_context()->add_class("board-count-right");
  counts->pack_start(count_, Gtk::PACK_SHRINK);
  counts->pack_end(total_, Gtk::PACK_SHRINK);
  pack_start(*counts, Gtk::PACK_SHRINK);
  pack_start(*Gtk::make_managed<Gtk::Separator>(), Gtk::PACK_SHRINK);
  // Taken from the board map once, when the dialog opens. showState does not touch it, so it can
  // differ from the count on the left, which follows the loaded members.
  total_.set_text("共 " + std::to_string(boardIntOf(state_->board(), "memberNum")) + " 人关注");

  rows_ = std::make_unique<Rows>(*this);
  ui::LazyList::Options listOptions;
  listOptions.estimatedRowHeight = kMemberRowHeight;
  list_ = Gtk::make_managed<ui::LazyList>(*rows_, listOptions);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  // The name "empty", given to the other child below, is looked up by showsEmptyView and
  // showState, so it has to stay the same in all three places.
  stack_.add(scroller_, "list");
  auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  empty->set_valign(Gtk::ALIGN_CENTER);
  auto* emptyIcon = Gtk::make_managed<Gtk::Image>();
  emptyIcon->set_from_icon_name("system-users-symbolic", Gtk::ICON_SIZE_DIALOG);
  emptyIcon->get_style_context()->add_class("board-avatar-icon");
  empty->pack_start(*emptyIcon, Gtk::PACK_SHRINK);
  emptyText_.get_style_context()->add_class("board-members-empty");
  empty->pack_start(emptyText_, Gtk::PACK_SHRINK);
  stack_.add(*empty, "empty");
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  // Has to come before showState: a stack switches only to a child that is itself visible, and
  // show_all would bring back whichever of the refresh icon and spinner showState had hidden.
  show_all();

  // The reload hook does nothing here; refreshing is done by the button in the header.
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { state_->loadNextPage(); }, .reload = [] {}});
  state_->onChange = [this] { showState(); };
  // Needs `paging_`, which it uses when no load is running. This call draws the state as it is
  // before the first page is requested; later changes arrive through onChange.
  showState();
  state_->loadFirstPage();
}

BoardMembersPage::~BoardMembersPage() {
  *alive_ = false;
  // The state is shared and a caller holding it can outlive the page. Without this, a late change
  // would call showState on a destroyed page.
  state_->onChange = nullptr;
}

bool BoardMembersPage::showsEmptyView() const { return stack_.get_visible_child_name() == "empty"; }

void BoardMembersPage::showState() {
  const BoardMembersState& s = *state_;
  // Counts the members loaded so far, so it grows as pages arrive.
  count_.set_text("成员 (" + std::to_string(s.members().size()) + ")");
  refreshIcon_->set_visible(!s.refreshing());
  refreshSpinner_->set_visible(s.refreshing());
  // The member is a plain widget pointer, but the constructor sets it to a Gtk::Spinner, which
  // makes this cast valid.
  auto* spinner = static_cast<Gtk::Spinner*>(refreshSpinner_);
  if (s.refreshing())
    spinner->start();
  else
    spinner->stop();
  // The button is disabled during a refresh, so a click cannot start another one.
  refresh_.set_sensitive(!s.refreshing());
  // A running load keeps the list visible even with no members, so the empty text does not appear
  // before there is an answer.
  const bool rows = !s.members().empty() || s.loading();
  // Without a keyword the list itself is empty; with one, the search found no match.
  emptyText_.set_text(s.keyword().empty() ? "暂无成员" : "未找到相关成员");
  stack_.set_visible_child(rows ? static_cast<Gtk::Widget&>(scroller_)
                                : *stack_.get_child_by_name("empty"));
  list_->standBy();
  // A change can leave the number of rows as it was, as when a level changes or the tail turns
  // into a spinner, so the list is reset whatever the count.
  list_->reset();
  if (!s.loading()) paging_->checkEndSoon();
}

app::MenuRegion* BoardMembersPage::rowRegion(int index) const {
  // Gives null for the tail row and for a row that has no widget at the moment.
  auto* row = dynamic_cast<MemberRow*>(list_->rowWidget(index));
  return row ? &row->region() : nullptr;
}

core::Task<void> BoardMembersPage::setBoardAdmin(std::string userId, std::string nickname) {
  return changeLevel(std::move(userId), std::move(nickname), true);
}

core::Task<void> BoardMembersPage::removeBoardAdmin(std::string userId, std::string nickname) {
  return changeLevel(std::move(userId), std::move(nickname), false);
}

core::Task<void> BoardMembersPage::changeLevel(std::string userId, std::string nickname,
                                               bool promote) {
  // What is needed from the page is read before the first co_await. The dialog can be closed while
  // the question or the request is pending, so the code after that point uses locals and this weak
  // reference, not members.
  std::weak_ptr<BoardMembersState> weak = state_;
  const std::int64_t boardId = state_->boardId();
  ui::ConfirmDialogOptions options;
  options.message = promote ? "确定要将 " + nickname + " 设为管理员吗？"
                            : "确定要取消 " + nickname + " 的管理员权限吗？";
  auto asking = ui::showConfirmDialog(
      *this, promote ? "avatar-default-symbolic" : "action-unavailable-symbolic",
      promote ? "设置管理员" : "取消管理员", promote ? "确定" : "取消管理员", std::move(options));
  const std::optional<bool> confirmed = co_await std::move(asking);
  // Dismissing the question gives none and refusing it gives false; both end here before any
  // request is sent.
  if (!confirmed || !*confirmed) co_return;
  const int level = promote ? kBoardAdminLevel : kBoardMemberLevel;
  std::string body;
  bool failed = false;
  {
    // The enclosing block ends the loading indicator before the toasts below are shown.
    app::LoadingScope loading;
    try {
      auto sending = setBoardMemberLevel(boardId, userId, level);
      body = co_await std::move(sending);
    } catch (...) {
      core::appLog("设置板块成员失败: " + core::describeError(std::current_exception()));
      failed = true;
    }
  }
  const nlohmann::json doc = core::parseJson(body);
  // A thrown error, an empty body and JSON that is no object all count as a network error. A
  // readable refusal goes on to the next check, which can show its own message.
  if (failed || doc.is_discarded() || !doc.is_object()) {
    app::showToast(kMembersNetworkError);
    co_return;
  }
  const CommunityAnswer answer = decodeCommunityAnswer(body);
  if (!answer.ok()) {
    // The message in the answer comes first; without one the text depends on the direction of the
    // change.
    app::showToast(!answer.msg.empty() ? answer.msg : promote ? "设置失败" : "取消失败");
    co_return;
  }
  app::showToast(promote ? "设置成功" : "取消成功");
  // The level is changed in the loaded list without fetching it again. If the state is gone, the
  // change made by the request stands and there is no list to update.
  if (auto state = weak.lock()) state->setMemberLevel(userId, level);
}

std::shared_ptr<ui::DialogRoute> pushBoardMembers(Gtk::Widget& context, nlohmann::json board) {
  ui::ModalOptions options;
  options.maxWidth = kBoardMembersWidth;
  options.maxHeight = kBoardMembersHeight;
  // This dialog has no result map, so it uses the plain pushDialog and not pushBoardDialog.
  return ui::pushDialog(
      context,
      [board = std::move(board)](ui::DialogRoute& route) -> Gtk::Widget* {
        // The page receives a copy of the builder's map and moves it into its state. As a managed
        // widget it is owned by the container it is put into.
        return Gtk::make_managed<BoardMembersPage>(route, board);
      },
      options);
}

}  // namespace community
