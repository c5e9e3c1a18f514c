// Paged record pages: a list that refreshes from the first page when pulled down and loads
// the next page at its end or from its footer.
//
//   class BlockedAuthorsPage : public ui::PagedListState {
//     core::Task<Rows> fetchPage(int page, int size) override { ... }
//     Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override { ... }
//     Gtk::Widget* buildAppBar() override { ... }
//   };
//
// The first refresh starts when the page is first shown (or open() is called). Rows are
// widgets made by buildRow and owned by the list. TapToLoadListState is the twin without
// an app bar whose footer invites a tap.
//
// Row modes: PagedRows::lazy (the default) shows the rows on a ui::LazyList, so only the
// rows in view and a margin exist as widgets: buildRow runs when a row comes into range
// and its widget is destroyed when it leaves (or, with createRowWidget/bindRowWidget, the
// row's widget is kept for the next row), so a row must show everything from its item.
// Heights are estimated, then measured; the scroll position stays through appended pages
// and refreshes. PagedRows::simple keeps one widget per row for the page's life, for short
// lists whose rows hold state of their own.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/clock.h"
#include "ui/lists/paged_list_model.h"

namespace Gtk {
class Label;
class ListBox;
class ScrolledWindow;
class Spinner;
}  // namespace Gtk

namespace ui {

class LazyList;
class LottieAssetView;
class TapArea;

enum class PagedRows { lazy, simple };

// The footer's text and whether a tap loads the next page, by status and variant.
struct FooterLook {
  std::string text;
  bool tapLoads;
};
FooterLook pagedFooterLook(FooterStatus s);
FooterLook tapToLoadFooterLook(FooterStatus s);

class PagedListBase : public Gtk::Box {
 public:
  using Rows = PagedListModel::Rows;
  ~PagedListBase() override;

  void open();
  PagedListModel& model() { return *model_; }
  // What the view shows, for tests.
  bool showsEmptyState() const;
  std::string footerText() const;
  int rowCount() const;
  // The widget buildRow made for row `index`, or null while that row has none.
  Gtk::Widget* rowWidget(int index) const;
  void tapFooter();
  bool headerShown() const;
  // The pull-down header's cloud (null in the tap-to-load form, whose header is a spinner).
  const LottieAssetView* headerAnimation() const { return cloud_; }
  PagedRows rowMode() const { return rowMode_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }

 protected:
  explicit PagedListBase(bool tapToLoad, PagedRows rows = PagedRows::lazy);
  virtual core::Task<Rows> fetchPage(int page, int size) = 0;
  // A new widget showing row `index`. The default makes one with createRowWidget and
  // bindRowWidget; a page overrides either this or those two.
  virtual Gtk::Widget* buildRow(const nlohmann::json& item, size_t index);
  // Row recycling (lazy mode): a page whose createRowWidget gives a widget has its rows
  // made once and shown again with bindRowWidget as rows come into range, which is
  // cheaper than a new widget for every row that scrolls in.
  virtual Gtk::Widget* createRowWidget() { return nullptr; }
  virtual void bindRowWidget(Gtk::Widget& /*row*/, const nlohmann::json& /*item*/,
                             size_t /*index*/) {}
  virtual Gtk::Widget* buildAppBar() { return nullptr; }
  core::Task<void> load(bool loadMore);

  void on_map() override;

 private:
  class LazyRows;

  void buildLayout();
  Gtk::Widget* makeFooter();
  Gtk::Widget* makeEmptyLabel();
  void syncRows();
  void syncSimpleRows();
  void syncStatus();

  bool tapToLoad_;
  PagedRows rowMode_;
  bool opened_ = false;
  std::unique_ptr<PagedListModel> model_;
  Gtk::Box* area_ = nullptr;  // what the page shows under its app bar
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* header_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  LottieAssetView* cloud_ = nullptr;
  Gtk::ListBox* list_ = nullptr;        // simple mode
  std::unique_ptr<LazyRows> lazyRows_;  // lazy mode
  LazyList* lazyList_ = nullptr;
  Gtk::Label* emptyLabel_ = nullptr;
  int emptyHeight_ = 0;
  TapArea* footer_ = nullptr;
  Gtk::Label* footerLabel_ = nullptr;
  size_t builtRows_ = 0;
  unsigned builtGeneration_ = 0;
  HeaderStatus shownHeader_ = HeaderStatus::idle;
  core::TimerHandle headerLinger_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PagedListState : public PagedListBase {
 public:
  core::Task<void> loadPage(bool loadMore) { return load(loadMore); }

 protected:
  explicit PagedListState(PagedRows rows = PagedRows::lazy) : PagedListBase(false, rows) {}
};

class TapToLoadListState : public PagedListBase {
 public:
  core::Task<void> loadItems(bool loadMore) { return load(loadMore); }

 protected:
  explicit TapToLoadListState(PagedRows rows = PagedRows::lazy) : PagedListBase(true, rows) {}
};

}  // namespace ui
