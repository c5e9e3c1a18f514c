// MyCommunityPage: one board list of the community tab's column (kinds 2 popular, 4 all,
// 1 followed, 3 the user's own), with pull to refresh and paging at its end. Each row
// shows a board (the current board highlighted) and, when the user may manage it, "管理".
// The "我的" list adds "创建板块", its own heading and the entries of the other features.
// Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/community/community_slots.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class LazyListPaging;
class MyCommunityList;

class MyCommunityPage : public Gtk::Box {
 public:
  // onBoard: a tap on a board row, given the row's board map.
  MyCommunityPage(core::Container& container, int kind, std::function<void(nlohmann::json)> onBoard);
  ~MyCommunityPage() override;

  MyCommunityList& boards() { return *boards_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  LazyListPaging& paging() { return *paging_; }
  // The texts of the fixed rows now listed, in order (headings, end and empty texts,
  // entries), for tests and the accessibility of the column.
  std::vector<std::string> fixedTexts() const;

  // What the row of board `index` shows while it is on screen.
  struct ShownBoardRow {
    std::string name;
    std::string members;
    std::string posts;
    bool manage = false;
    bool current = false;
  };
  std::optional<ShownBoardRow> shownRow(std::size_t index) const;

  // The row's actions, as its buttons run them.
  void tapBoard(std::size_t index);
  void manageBoard(std::size_t index);
  void createBoard();

  struct Entry {
    int kind = 0;
    std::size_t board = 0;
    std::string text;
  };

 private:
  class Rows;
  void rebuildEntries();

  core::Container& container_;
  int kind_;
  std::function<void(nlohmann::json)> onBoard_;
  std::shared_ptr<MyCommunityList> boards_;
  std::vector<Entry> entries_;
  std::unique_ptr<Rows> rows_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  core::Subscription current_;
};

}  // namespace community
