// BoardMembersPage ("板块成员"): the modal list of a board's followers, searchable, 20 a
// page on a LazyList (widgets only for the rows on screen). The board's creator gets a
// right-click menu on every row but the owner's and their own: "设为管理员" or
// "取消管理员", each asked first. It changes rows in place and returns no result.
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"

namespace app {
class MenuRegion;
}

namespace ui {
class DialogRoute;
class LazyList;
}  // namespace ui

namespace community {

class BoardMembersState;
class LazyListPaging;

inline constexpr int kBoardMembersWidth = 500;
inline constexpr int kBoardMembersHeight = 700;

class BoardMembersPage : public Gtk::Box {
 public:
  BoardMembersPage(ui::DialogRoute& route, nlohmann::json board);
  ~BoardMembersPage() override;

  BoardMembersState& state() { return *state_; }
  Gtk::Button& backButton() { return back_; }
  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::Entry& searchField() { return search_; }
  Gtk::Label& countLabel() { return count_; }
  Gtk::Label& totalLabel() { return total_; }
  Gtk::Label& emptyLabel() { return emptyText_; }
  bool showsEmptyView() const;
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  // The menu region of row `index` while it is on screen, else null.
  app::MenuRegion* rowRegion(int index) const;

  // The menu entries: the confirmation, then the level change.
  core::Task<void> setBoardAdmin(std::string userId, std::string nickname);
  core::Task<void> removeBoardAdmin(std::string userId, std::string nickname);

 private:
  class Rows;
  void showState();
  core::Task<void> changeLevel(std::string userId, std::string nickname, bool promote);

  std::shared_ptr<BoardMembersState> state_;
  std::unique_ptr<Rows> rows_;
  Gtk::Button back_;
  Gtk::Button refresh_;
  Gtk::Widget* refreshIcon_ = nullptr;
  Gtk::Widget* refreshSpinner_ = nullptr;
  Gtk::Entry search_;
  Gtk::Label count_;
  Gtk::Label total_;
  Gtk::Stack stack_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Label emptyText_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows the members of `board` ({id, createBy, name, memberNum} or the whole map) over the
// window of `context`.
std::shared_ptr<ui::DialogRoute> pushBoardMembers(Gtk::Widget& context, nlohmann::json board);

}  // namespace community
