// BoardPickerPage: the dialog that moves a post to another board ("移动至"): one row per
// board the post may go to, paged at the end of the list; a click asks "确认移动到" and the
// confirmed move closes the picker with "移动成功". Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Gtk {
class Widget;
}

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace community {

class BoardPickerState;
class LazyListPaging;

inline constexpr int kBoardPickerWidth = 351;
inline constexpr int kBoardPickerHeight = 500;

class BoardPickerPage : public Gtk::Box {
 public:
  BoardPickerPage(ui::DialogRoute& route, std::int64_t postId, std::int64_t mode);
  ~BoardPickerPage() override;

  BoardPickerState& state() { return *state_; }
  ui::LazyList& list() { return *list_; }
  Gtk::Button& backButton() { return back_; }
  // "没有更多了" or "" while the spinner shows.
  std::string closingText() const;
  // A click on the row of board `index`: the confirmation.
  std::shared_ptr<ui::DialogRoute> chooseBoard(std::size_t index);

 private:
  class Rows;
  std::shared_ptr<BoardPickerState> state_;
  std::unique_ptr<Rows> rows_;
  Gtk::Button back_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
};

// Shows the picker for the post; mode: the viewer's admin level on the post's board.
std::shared_ptr<ui::DialogRoute> openBoardPicker(Gtk::Widget& context, std::int64_t postId,
                                                 std::int64_t mode);

}  // namespace community
