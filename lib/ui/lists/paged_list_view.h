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

class TapArea;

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
  void tapFooter();
  bool headerShown() const;

 protected:
  explicit PagedListBase(bool tapToLoad);
  virtual core::Task<Rows> fetchPage(int page, int size) = 0;
  virtual Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) = 0;
  virtual Gtk::Widget* buildAppBar() { return nullptr; }
  core::Task<void> load(bool loadMore);

  void on_map() override;

 private:
  void buildLayout();
  void syncRows();
  void syncStatus();

  bool tapToLoad_;
  bool opened_ = false;
  std::unique_ptr<PagedListModel> model_;
  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* header_ = nullptr;
  Gtk::Spinner* spinner_ = nullptr;
  Gtk::ListBox* list_ = nullptr;
  Gtk::Label* emptyLabel_ = nullptr;
  TapArea* footer_ = nullptr;
  Gtk::Label* footerLabel_ = nullptr;
  size_t builtRows_ = 0;
  const void* firstBuilt_ = nullptr;
  HeaderStatus shownHeader_ = HeaderStatus::idle;
  core::TimerHandle headerLinger_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class PagedListState : public PagedListBase {
 public:
  core::Task<void> loadPage(bool loadMore) { return load(loadMore); }

 protected:
  PagedListState() : PagedListBase(false) {}
};

class TapToLoadListState : public PagedListBase {
 public:
  core::Task<void> loadItems(bool loadMore) { return load(loadMore); }

 protected:
  TapToLoadListState() : PagedListBase(true) {}
};

}  // namespace ui
