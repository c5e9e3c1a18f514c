// CommunitySearchPage: the community search over the tab's right pane, while
// communitySearchOpenProvider is true. The input row (the 300 by 40 input and "取消"); under
// it, while the input is empty, the keyword history as chips with "清空"; else the results
// of the last search: the first matching board with "进入", "相关文章 " and the number of
// posts loaded, and the posts, built only while on screen, loading the next page at the end.
// Enter (no modifier) or a chip searches; typing only re-highlights what is shown. Removed
// and disposed when the holder turns false, which cancels a running request. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>
#include <pangomm/attrlist.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/community/search_history.h"
#include "features/community/views/appended_rows.h"
#include "ui/theme/palette.h"

namespace core {
class Container;
}

namespace ui {
class LazyList;
}

namespace community {

class CommunitySearch;
class LazyListPaging;

// A text style of the search results: size in pixels, weight, colour.
struct SpanStyle {
  int size = 12;
  Pango::Weight weight = Pango::WEIGHT_NORMAL;
  ui::Argb color = 0;
};

// The text's attributes: `normal` over all of it and `highlight` over each occurrence of
// `keyword` (letter case ignored, the text's own letters kept).
Pango::AttrList buildHighlightedSpan(const std::string& text, const std::string& keyword,
                                     const SpanStyle& normal, const SpanStyle& highlight);

class CommunitySearchPage : public Gtk::Box {
 public:
  using BoardTap = std::function<void(nlohmann::json board)>;
  CommunitySearchPage(core::Container& container, BoardTap onBoardTap);
  ~CommunitySearchPage() override;

  Gtk::Entry& input() { return input_; }
  Gtk::Button& cancelButton() { return cancel_; }
  CommunitySearch& search() { return *search_; }
  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  LazyListPaging& paging() { return *paging_; }
  // "history", "results", "empty" or "blank": what lies under the input row.
  std::string shownSection() const;
  const std::vector<std::string>& history() const { return history_; }
  std::vector<Gtk::Button*> historyChips() const;
  Gtk::Button& clearHistoryButton() { return clearHistory_; }

  // What the results list holds now, for tests and the accessibility tree: the board card
  // ("board"), the heading ("heading") and the posts ("post"), in order.
  std::vector<std::string> rowKinds() const;
  // The heading's text ("相关文章 N"), "" without one.
  std::string headingText() const;
  // The board card's name and its "进入", null while none is shown.
  Gtk::Button* enterButton() const;
  std::string shownBoardName() const;
  // The labels of post `index` while it is on screen: board name, title, content.
  struct ShownPost {
    Gtk::Label* board = nullptr;
    Gtk::Label* title = nullptr;
    Gtk::Label* content = nullptr;
  };
  std::optional<ShownPost> shownPost(std::size_t index) const;
  void openPost(std::size_t index);

  // Enter in the input, as the key press runs it.
  void submitCommunitySearch();

 private:
  class Rows;
  struct Row;
  void buildInputRow();
  void buildHistory();
  void onInputChanged();
  bool onInputKey(const GdkEventKey* key);
  void searchChip(const std::string& keyword);
  void showHistory(std::vector<std::string> history);
  void onResults();
  void rebuildRows();
  void enterBoard();
  void updateSection();

  core::Container& container_;
  BoardTap onBoardTap_;
  std::shared_ptr<CommunitySearch> search_;
  SearchHistoryStore store_;
  std::vector<std::string> history_;
  bool showHistory_ = true;
  bool composing_ = false;
  std::vector<Row> rows_;
  std::unique_ptr<Rows> model_;
  Gtk::Box inputRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Entry input_;
  Gtk::Button cancel_;
  Gtk::Stack sections_;
  Gtk::Box historyBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button clearHistory_;
  Gtk::FlowBox chips_;
  Gtk::ScrolledWindow scroller_;
  ui::LazyList* list_ = nullptr;
  std::unique_ptr<LazyListPaging> paging_;
  AppendedRows shown_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::Subscription theme_;
};

}  // namespace community
