/*
 * Lets the user choose the board a post is moved to. BoardPickerState holds the loaded boards; its
 * change callback resets the lazy list, which reads them back through Rows, and scrolling near the
 * end asks for more. A tap leads through chooseBoard() to a confirmation, then to movePost(), and
 * the state's moved callback closes the dialog. The page and its state are tied by raw callbacks,
 * set before the first load and cleared in the destructor.
 */
#include "features/community/views/board_picker_page.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "features/community/board_picker_state.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/community_home_css.h"
#include "ui/avatar/avatar.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/action_confirm.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/lists/lazy_list.h"

namespace community {

namespace {

// The kind decides which class createRow() makes and which one bindRow() casts to, so the two must
// agree.
constexpr int kPickerRowKind = 0;
constexpr int kPickerTailKind = 1;
constexpr int kPickerAvatar = 42;
constexpr int kPickerAvatarRadius = 4;
constexpr int kPickerSpinner = 24;
constexpr int kPickerNameLines = 2;
constexpr char kPickerNoMore[] = "没有更多了";
constexpr char kPickerAction[] = "确认移动到";

class PickerBoardRow : public ui::TapArea {
 public:
  PickerBoardRow() {
    row_.get_style_context()->add_class("community-board-row");
    row_.set_spacing(10);
    name_.get_style_context()->add_class("community-board-name");
    name_.set_xalign(0);
    name_.set_line_wrap(true);
    name_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    name_.set_lines(kPickerNameLines);
    name_.set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the natural width tiny; the label then takes the width the row gives it and wraps
    // there, instead of a long name widening the list.
    name_.set_max_width_chars(1);
    // Packed from the end because bind() adds a new avatar each time: the avatar can then be
    // packed from the start and still land left of the name.
    row_.pack_end(name_, Gtk::PACK_EXPAND_WIDGET);
    add(row_);
    show_all();
  }
  void bind(const CommunityBoard& board) {
    // The row can be bound again to another board, so the previous avatar is removed first or they
    // would pile up.
    if (avatar_) row_.remove(*avatar_);
    avatar_ = ui::buildAvatarImage(board.avatar(), kPickerAvatar, kPickerAvatarRadius);
    row_.pack_start(*avatar_, Gtk::PACK_SHRINK);
    // The constructor's show_all() ran before this avatar existed.
    avatar_->show_all();
    name_.set_text(board.name());
    setAccessibleName(board.name());
  }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Widget* avatar_ = nullptr;
  Gtk::Label name_;
};

// The closing row: the spinner while more may come, else the end text.
class PickerTail : public Gtk::Box {
 public:
  PickerTail() {
    set_size_request(-1, 50);
    spinner_.set_size_request(kPickerSpinner, kPickerSpinner);
    spinner_.set_halign(Gtk::ALIGN_CENTER);
    spinner_.set_valign(Gtk::ALIGN_CENTER);
    end_.get_style_context()->add_class("community-list-end");
    pack_start(spinner_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(end_, Gtk::PACK_EXPAND_WIDGET);
    show_all();
    // Set after the first show_all(), so a later one on a parent cannot bring back whichever child
    // bind() has hidden.
    spinner_.set_no_show_all(true);
    end_.set_no_show_all(true);
  }
  // Exactly one of the two is visible. The spinner is also stopped, not just hidden, so it does
  // not keep animating.
  void bind(bool more) {
    spinner_.set_visible(more);
    if (more) spinner_.start(); else spinner_.stop();
    end_.set_visible(!more);
    end_.set_text(more ? "" : kPickerNoMore);
  }

 private:
  Gtk::Spinner spinner_;
  Gtk::Label end_;
};

}  // namespace

// Keeps no copy of the boards and reads the page's state on each call, so the list must be reset
// when they change. One tail row follows the boards: with 20 boards there are 21 rows and index 20
// is the tail; with none, index 0 is.
class BoardPickerPage::Rows : public ui::LazyListModel {
 public:
  explicit Rows(BoardPickerPage& page) : page_(page) {}
  int rowCount() const override { return static_cast<int>(page_.state_->boards().size()) + 1; }
  int rowKind(int index) const override {
    return index < static_cast<int>(page_.state_->boards().size()) ? kPickerRowKind
                                                                   : kPickerTailKind;
  }
  Gtk::Widget* createRow(int kind) override {
    if (kind == kPickerTailKind) return Gtk::make_managed<PickerTail>();
    return Gtk::make_managed<PickerBoardRow>();
  }
  void bindRow(Gtk::Widget& row, int index) override {
    if (rowKind(index) == kPickerTailKind) {
      static_cast<PickerTail&>(row).bind(page_.state_->hasMore());
      return;
    }
    const auto at = static_cast<std::size_t>(index);
    auto& boardRow = static_cast<PickerBoardRow&>(row);
    boardRow.bind(page_.state_->boards()[at]);
    // Captures the position, not the board, so chooseBoard() looks it up at tap time and checks
    // the range again.
    boardRow.setOnTap([this, at] { page_.chooseBoard(at); });
  }
  // Board keys are decimal ids, so "tail" cannot clash with one.
  std::string rowKey(int index) const override {
    if (rowKind(index) == kPickerTailKind) return "tail";
    return std::to_string(page_.state_->boards()[static_cast<std::size_t>(index)].id());
  }

 private:
  BoardPickerPage& page_;
};

// The order matters: the list needs rows_, the paging needs the list, and the change callback uses
// both. Loading comes last so that its results find every callback in place.
BoardPickerPage::BoardPickerPage(ui::DialogRoute& route, std::int64_t postId, std::int64_t mode)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      state_(std::make_shared<BoardPickerState>(postId, mode)) {
  ensureCommunityTabCss();
  get_style_context()->add_class("board-picker");
  set_size_request(kBoardPickerWidth, kBoardPickerHeight);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  header->set_margin_start(8);
  header->set_margin_top(8);
  header->set_margin_bottom(4);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  arrow->get_style_context()->add_class("community-icon");
  back_.add(*arrow);
  back_.set_relief(Gtk::RELIEF_NONE);
  back_.set_tooltip_text("返回");
  back_.signal_clicked().connect(ui::popWith(route));
  header->pack_start(back_, Gtk::PACK_SHRINK);
  auto* title = Gtk::make_managed<Gtk::Label>("移动至");
  title->get_style_context()->add_class("board-picker-title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);

  rows_ = std::make_unique<Rows>(*this);
  list_ = Gtk::make_managed<ui::LazyList>(*rows_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(*list_);
  pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  paging_ = std::make_unique<LazyListPaging>(
      scroller_, *list_,
      LazyListPaging::Hooks{.loadMore = [this] { state_->loadMoveTargetBoards(true); },
                            .reload = [] {}});
  // The rows are reset on every change, but the end is checked only when no load is running, so a
  // change raised during a load does not ask for another page.
  state_->onChange = [this] {
    list_->standBy();
    list_->reset();
    if (!state_->pager().loading()) paging_->checkEndSoon();
  };
  state_->moved = ui::popWith(route);
  state_->loadMoveTargetBoards(false);
}

// The state is shared and may outlive the page, for instance while a confirmation has it locked,
// so callbacks into the page and its route are dropped.
BoardPickerPage::~BoardPickerPage() {
  state_->onChange = nullptr;
  state_->moved = nullptr;
}

std::string BoardPickerPage::closingText() const { return state_->hasMore() ? "" : kPickerNoMore; }

// Returns null and shows nothing for an index past the end, such as 5 with five boards loaded. The
// confirmation holds the state weakly, so confirming after the state is gone does nothing. It
// carries the id rather than the board, since the list may change before the answer.
std::shared_ptr<ui::DialogRoute> BoardPickerPage::chooseBoard(std::size_t index) {
  if (index >= state_->boards().size()) return nullptr;
  const CommunityBoard& board = state_->boards()[index];
  std::weak_ptr<BoardPickerState> weak = state_;
  const std::int64_t boardId = board.id();
  return ui::ActionConfirmDialog::show(*this, board.name(), kPickerAction, [weak, boardId] {
    if (auto state = weak.lock()) state->movePost(boardId);
  });
}

std::shared_ptr<ui::DialogRoute> openBoardPicker(Gtk::Widget& context, std::int64_t postId,
                                                 std::int64_t mode) {
  // The dialog's limits match the size the page requests for itself.
  ui::ModalOptions options;
  options.maxWidth = kBoardPickerWidth;
  options.maxHeight = kBoardPickerHeight;
  return ui::pushDialog(
      context,
      [postId, mode](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<BoardPickerPage>(route, postId, mode);
      },
      options);
}

}  // namespace community
