/*
 * Shows one list of community boards in a scrolling column, mixed with fixed rows such as
 * headings, end texts and menu entries. The board list loads pages and reports changes; the page
 * then flattens boards and fixed rows into entries_, which Rows presents to the lazy list for
 * building and binding widgets. Because entries_ refers to boards by index, it is rebuilt before
 * the lazy list is told to read again. Taps come back through the same indexes, and the settings
 * and create dialogs run as detached coroutines that deliver their result to the board list, not
 * to the page.
 */
#include "features/community/views/my_community_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/neighbours/community_view.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/my_community_list.h"
#include "features/community/views/community_home_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/controls/menu_entry.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

constexpr int kBoardRowKind = 0;
constexpr int kCreateRowKind = 1;
constexpr int kHeadingRowKind = 2;
constexpr int kEndRowKind = 3;
constexpr int kMenuRowKind = 4;  // 4 .. 7, one per entry
constexpr int kBoardRowAvatar = 42;
constexpr int kBoardRowAvatarRadius = 4;
constexpr int kBoardRowNameLines = 2;
constexpr int kBoardCountGap = 15;
constexpr char kBoardListEnd[] = "—— 到底了 ——";

struct MyCommunityMenuItem {
  const char* title;
  int view;
};
constexpr MyCommunityMenuItem kMyCommunityMenu[] = {{"我的文章", kCommunityMyPosts},
                                                    {"我的收藏", kCommunityCollectedPosts},
                                                    {"打赏记录", kCommunityRewardRecords},
                                                    {"屏蔽用户", kCommunityBlockedAuthors}};

// Accepts a field sent either as a string or as an integer: "12" and 12 both give "12". A missing
// key, null, a fraction or another type gives an empty string, so callers need no check of their
// own.
std::string boardRowText(const nlohmann::json& board, const char* key) {
  auto it = board.find(key);
  if (it == board.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

// Gives 0 when the id is missing or is not an integer, a string id included. bindRow relies on 0
// meaning "no id".
std::int64_t boardRowId(const nlohmann::json& board) {
  auto it = board.find("id");
  return it != board.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// One board's row, recycled between boards. The constructor lays out the fixed parts once; bind()
// sets what depends on the board.
class BoardListRow : public ui::TapArea {
 public:
  BoardListRow() {
    row_.get_style_context()->add_class("community-board-row");
    row_.set_spacing(10);
    add(row_);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    texts->set_valign(Gtk::ALIGN_CENTER);
    name_.get_style_context()->add_class("community-board-name");
    name_.set_xalign(0);
    name_.set_line_wrap(true);
    name_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    name_.set_lines(kBoardRowNameLines);
    name_.set_ellipsize(Pango::ELLIPSIZE_END);
    // With ellipsizing on, asking for one character keeps a long name from widening the column.
    // The real width comes from the texts box, which is packed to expand.
    name_.set_max_width_chars(1);
    texts->pack_start(name_, Gtk::PACK_SHRINK);
    auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kBoardCountGap);
    members_.get_style_context()->add_class("community-board-counts");
    counts_.get_style_context()->add_class("community-board-counts");
    counts_.set_xalign(0);
    counts_.set_ellipsize(Pango::ELLIPSIZE_END);
    counts_.set_max_width_chars(1);
    counts->pack_start(members_, Gtk::PACK_SHRINK);
    counts->pack_start(counts_, Gtk::PACK_EXPAND_WIDGET);
    texts->pack_start(*counts, Gtk::PACK_SHRINK);
    row_.pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    manage_.set_label("管理");
    manage_.get_style_context()->add_class("community-manage");
    manage_.set_valign(Gtk::ALIGN_CENTER);
    // Connected once; onManage is looked up at each click, so bindRow can swap the action for
    // another board without adding connections.
    manage_.signal_clicked().connect([this] {
      if (onManage) onManage();
    });
    row_.pack_end(manage_, Gtk::PACK_SHRINK);
    show_all();
    // Set after show_all(), so that a later show_all() from a parent keeps the visibility bind()
    // chose.
    manage_.set_no_show_all(true);
  }

  void bind(const nlohmann::json& board, bool current) {
    // The avatar is a new widget on each bind, so the one left from the previous board goes first;
    // otherwise a recycled row would gather avatars.
    if (avatar_) row_.remove(*avatar_);
    avatar_ = ui::buildAvatarImage(boardRowText(board, "avatar"), kBoardRowAvatar,
                                   kBoardRowAvatarRadius);
    avatar_->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_start(*avatar_, Gtk::PACK_SHRINK);
    // pack_start puts the avatar behind the texts, which were packed in the constructor, so it is
    // moved back to the front.
    row_.reorder_child(*avatar_, 0);
    avatar_->show_all();
    const std::string name = boardRowText(board, "name");
    name_.set_text(name);
    const std::string members = boardRowText(board, "memberNum");
    const auto postNum = board.find("postNum");
    members_.set_text("关注" + (members.empty() ? std::string("0") : members));
    counts_.set_text(formatPostCount(postNum != board.end() ? *postNum : nlohmann::json()));
    manage_.set_visible(mayManageBoard(board));
    // A recycled row may still carry the class from its last board, so it is removed as well as
    // added.
    if (current)
      row_.get_style_context()->add_class("current");
    else
      row_.get_style_context()->remove_class("current");
    setAccessibleName(name);
  }

  Gtk::Button& manageButton() { return manage_; }
  const Gtk::Label& name() const { return name_; }
  bool current() { return row_.get_style_context()->has_class("current"); }
  const Gtk::Label& members() const { return members_; }
  const Gtk::Label& counts() const { return counts_; }
  std::function<void()> onManage;

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Label name_;
  Gtk::Label members_;
  Gtk::Label counts_;
  Gtk::Button manage_;
};

}  // namespace

// Adapts entries_ to the lazy list and keeps no copy, so counts and kinds change as soon as
// rebuildEntries() runs. Indexes must come from the present entries_.
class MyCommunityPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(MyCommunityPage& page) : page_(page) {}
  int rowCount() const override { return static_cast<int>(page_.entries_.size()); }
  int rowKind(int index) const override { return page_.entries_[static_cast<std::size_t>(index)].kind; }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kBoardRowKind) return Gtk::make_managed<BoardListRow>();
    if (kind == kCreateRowKind) {
      auto* button = Gtk::make_managed<Gtk::Button>();
      auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
      inner->set_halign(Gtk::ALIGN_CENTER);
      auto* plus = Gtk::make_managed<Gtk::Image>();
      plus->set_from_icon_name("list-add-symbolic", Gtk::ICON_SIZE_BUTTON);
      plus->get_style_context()->add_class("community-create-icon");
      inner->pack_start(*plus, Gtk::PACK_SHRINK);
      inner->pack_start(*Gtk::make_managed<Gtk::Label>("创建板块"), Gtk::PACK_SHRINK);
      button->add(*inner);
      button->get_style_context()->add_class("community-create");
      button->signal_clicked().connect([this] { page_.createBoard(); });
      button->show_all();
      return button;
    }
    // Kinds 4 to 7 lead back to menu items 0 to 3, so kind 6 is "打赏记录". Each entry has its own
    // kind, which lets its title and view be fixed here; bindRow has nothing to do for it. Other
    // row kinds must stay below 4.
    if (kind >= kMenuRowKind) {
      const MyCommunityMenuItem& item = kMyCommunityMenu[kind - kMenuRowKind];
      core::Container* container = &page_.container_;
      auto* entry = Gtk::make_managed<ui::MenuEntry>(item.title, [container, view = item.view] {
        container->get(app::communityViewProvider)->set(view);
      });
      entry->show_all();
      return entry;
    }
    auto* label = Gtk::make_managed<Gtk::Label>();
    label->get_style_context()->add_class(kind == kHeadingRowKind ? "community-list-heading"
                                                                   : "community-list-end");
    if (kind == kHeadingRowKind) label->set_xalign(0);
    label->show();
    return label;
  }
  void bindRow(Gtk::Widget& row, int index) override {
    const Entry& entry = page_.entries_[static_cast<std::size_t>(index)];
    if (entry.kind == kBoardRowKind) {
      auto& boardRow = static_cast<BoardListRow&>(row);
      const nlohmann::json& board = *page_.boards_->boards()[entry.board];
      const std::int64_t current = page_.container_.get(currentBoardProvider)->state().id;
      // Id 0 means there is no current board; without that test, a board lacking an id would be
      // highlighted then.
      boardRow.bind(board, current != 0 && boardRowId(board) == current);
      // The actions hold the board's index and are replaced on each bind, because the widget may
      // have served another board before. tapBoard and manageBoard check the index again when it
      // is used.
      const std::size_t at = entry.board;
      boardRow.setOnTap([this, at] { page_.tapBoard(at); });
      boardRow.onManage = [this, at] { page_.manageBoard(at); };
    } else if (entry.kind == kHeadingRowKind || entry.kind == kEndRowKind) {
      static_cast<Gtk::Label&>(row).set_text(entry.text);
    }
  }
  std::string rowKey(int index) const override {
    const Entry& entry = page_.entries_[static_cast<std::size_t>(index)];
    // A board is keyed by its id, as in "b42", so its key survives a change of position. Fixed
    // rows add their text to the kind, since the two headings share kind 2.
    if (entry.kind == kBoardRowKind)
      return "b" + std::to_string(boardRowId(*page_.boards_->boards()[entry.board]));
    return "f" + std::to_string(entry.kind) + entry.text;
  }

 private:
  MyCommunityPage& page_;
};

MyCommunityPage::MyCommunityPage(core::Container& container, int kind,
                                 std::function<void(nlohmann::json)> onBoard)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      kind_(kind),
      onBoard_(std::move(onBoard)),
      boards_(std::make_shared<MyCommunityList>(kind)) {
  ensureCommunityTabCss();
  // The lazy list is constructed on this model, so the model and its first entries are ready
  // beforehand.
  rows_ = std::make_unique<Rows>(*this);
  rebuildEntries();
  list_ = Gtk::make_managed<ui::LazyList>(*rows_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  boards_->onChange = [this] {
    // The model must hold the new boards before reset() has the list read it again.
    rebuildEntries();
    // A page appended or a row merged leaves the rows on screen where they are.
    list_->standBy();
    list_->reset();
    paging_->controller().setFooter(boards_->pager().footerStatus());
    if (!boards_->pager().loading()) paging_->checkEndSoon();
  };
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { boards_->loadFollowingBoards(true); },
                            .reload = [this] { boards_->loadFollowingBoards(false); }});
  // The highlight may leave one row and reach another, so all rows are marked as changed. A list
  // without fixed rows can still be empty before its first page arrives, hence the count test.
  current_ = container_.get(currentBoardProvider)->listen([this](const BoardInfo&) {
    if (rows_->rowCount() > 0) list_->changed(0, rows_->rowCount());
  });
  // Started last, because the change callback uses paging_, which has to exist by then.
  boards_->loadFollowingBoards(false);
}

// boards_ is shared and another holder can keep it alive past the page, while its callback
// captures the page, so the callback is cleared here.
MyCommunityPage::~MyCommunityPage() { boards_->onChange = nullptr; }

// Order matters, since an entry's position is its row index. For the user's own list with two
// boards and no further page the result is create, heading, board 0, board 1, end text, heading
// and four menu entries: ten rows. Other lists hold just the boards and at most one closing text.
void MyCommunityPage::rebuildEntries() {
  entries_.clear();
  const bool own = kind_ == kOwnBoards;
  if (own) {
    entries_.push_back({kCreateRowKind, 0, "创建板块"});
    entries_.push_back({kHeadingRowKind, 0, "我的板块"});
  }
  const auto& boards = boards_->boards();
  for (std::size_t i = 0; i < boards.size(); ++i) entries_.push_back({kBoardRowKind, i, {}});
  if (own) {
    if (boards.empty()) entries_.push_back({kEndRowKind, 0, "暂未创建"});
    else if (!boards_->hasMore()) entries_.push_back({kEndRowKind, 0, kBoardListEnd});
    entries_.push_back({kHeadingRowKind, 0, "其他功能"});
    // The bound must equal the number of items in kMyCommunityMenu; createRow turns kind 4 + i
    // back into item i.
    for (int i = 0; i < 4; ++i)
      entries_.push_back({kMenuRowKind + i, 0, kMyCommunityMenu[i].title});
  } else if (boards_->isEmpty()) {
    entries_.push_back({kEndRowKind, 0, kind_ == kFollowedBoards ? "暂无关注数据" : "暂无数据"});
  } else if (!boards_->hasMore()) {
    entries_.push_back({kEndRowKind, 0, kBoardListEnd});
  }
}

std::vector<std::string> MyCommunityPage::fixedTexts() const {
  std::vector<std::string> out;
  for (const Entry& e : entries_) {
    if (e.kind != kBoardRowKind) out.push_back(e.text);
  }
  return out;
}

// Maps a board index to its row by searching entries_: in the user's own list board 0 sits at row
// 2, after the create button and the heading. Gives nullopt for an unknown index, and also when
// the list has no widget for that row.
std::optional<MyCommunityPage::ShownBoardRow> MyCommunityPage::shownRow(std::size_t index) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind != kBoardRowKind || entries_[i].board != index) continue;
    auto* row = dynamic_cast<BoardListRow*>(list_->rowWidget(static_cast<int>(i)));
    if (!row) return std::nullopt;
    return ShownBoardRow{row->name().get_text(), row->members().get_text(),
                         row->counts().get_text(), row->manageButton().get_visible(),
                         row->current()};
  }
  return std::nullopt;
}

void MyCommunityPage::tapBoard(std::size_t index) {
  if (index >= boards_->boards().size() || !onBoard_) return;
  // The callback takes its json by value, so it receives a copy and cannot alter the listed board.
  onBoard_(*boards_->boards()[index]);
}

namespace {

// Holds the board list weakly, so an open dialog does not keep it alive; if the list is gone when
// the dialog ends, the result is dropped. The page pointer is used only to open the dialog, before
// the wait. The board holder is the coroutine's own copy, so it stays valid if the list changes
// meanwhile.
core::Task<void> runBoardSettings(std::weak_ptr<MyCommunityList> weak, Gtk::Widget* context,
                                  BoardHolder board) {
  auto& slot = communitySlots().boardSettings;
  auto dialog = slot(*context, board);
  const std::optional<nlohmann::json> result = co_await std::move(dialog);
  auto list = weak.lock();
  if (!list) co_return;
  // Without a result the row still shows what the dialog wrote into the board (a rename).
  list->applySettingsResult(board, result && result->is_object() ? *result
                                                                 : nlohmann::json::object());
}

core::Task<void> runCreateBoard(std::weak_ptr<MyCommunityList> weak, Gtk::Widget* context) {
  auto& slot = communitySlots().createBoardForm;
  auto dialog = slot(*context);
  const std::optional<nlohmann::json> result = co_await std::move(dialog);
  auto list = weak.lock();
  // A cancelled form or a result that is not an object inserts nothing.
  if (!list || !result || !result->is_object()) co_return;
  list->insertCreated(*result);
}

}  // namespace

// Does nothing for an index past the end or when no settings dialog is registered in the slots.
void MyCommunityPage::manageBoard(std::size_t index) {
  if (index >= boards_->boards().size() || !communitySlots().boardSettings) return;
  runBoardSettings(boards_, this, boards_->boards()[index]).detach();
}

void MyCommunityPage::createBoard() {
  if (!communitySlots().createBoardForm) return;
  runCreateBoard(boards_, this).detach();
}

}  // namespace community
