// BoardGroupsPage: the community tab's end drawer, the chat groups that joined the board
// shown when it opened, 10 a page, with pull to refresh. A tap on a row applies to join
// its group. Built each time the drawer opens. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "features/community/views/appended_rows.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class BoardGroupsList;
class LazyListPaging;

class BoardGroupsPage : public Gtk::Box {
 public:
  BoardGroupsPage(core::Container& container, std::int64_t boardId);
  ~BoardGroupsPage() override;

  BoardGroupsList& groups() { return *groups_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  LazyListPaging& paging() { return *paging_; }
  // The strip under the rows: the empty text, the end mark, or "" for none.
  std::string endText() const;

  struct ShownGroup {
    std::string name;
    std::string headcount;
    std::string introduction;
    std::string apply;
  };
  std::optional<ShownGroup> shownGroup(std::size_t index) const;
  // Applies to the group of row `index`, as a tap on the row does.
  void tapGroup(std::size_t index);

 private:
  class Rows;
  void onGroups();

  std::shared_ptr<BoardGroupsList> groups_;
  std::unique_ptr<Rows> rows_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  AppendedRows shown_;
};

}  // namespace community
