// The page logic shared by the kit's paged record lists: page by page from a fetch
// function, refresh from the first page, load more from the next.
//
//   ui::PagedListModel model([](int page, int size) { return api::records(page, size); });
//   model.load(false).detach();     // refresh
//   model.load(true).detach();      // next page
//
// Every request asks for kPageSize rows. An answer that arrives after close() (or after
// the model is gone) is dropped. A failed refresh leaves the rows and the page number as
// they were, so the following load-more asks the page after the last one shown rather
// than appending a page that is already there; when no first page was ever shown, a
// load-more (the footer's retry) asks page 1. A failed load-more is retried with the same
// page. A load of a kind already under way starts nothing.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task.h"
#include "ui/lists/refresh_status.h"

namespace ui {

class PagedListModel {
 public:
  static constexpr int kPageSize = 20;
  using Rows = std::vector<nlohmann::json>;
  // A failure is any exception the task throws.
  using FetchPage = std::function<core::Task<Rows>(int page, int size)>;
  // Runs footer changes; views pass one that waits until the current frame is drawn.
  using AfterFrame = std::function<void(std::function<void()>)>;

  explicit PagedListModel(FetchPage fetch);
  ~PagedListModel();
  PagedListModel(const PagedListModel&) = delete;
  PagedListModel& operator=(const PagedListModel&) = delete;

  core::Task<void> load(bool loadMore);
  void close();

  const Rows& items() const { return items_; }
  int page() const { return page_; }
  int pageSize() const { return kPageSize; }
  bool empty() const { return empty_; }
  // Changes whenever the rows are replaced (a refresh or a first page) rather than
  // appended to, so views can tell a load-more's new rows from a new list.
  unsigned itemsGeneration() const { return itemsGeneration_; }
  RefreshController& controller() { return controller_; }

  void setAfterFrame(AfterFrame f) { afterFrame_ = std::move(f); }
  // A refresh that brings fewer than a page of rows (but some) also ends paging, as a short
  // later page does; otherwise a refresh always leaves the footer ready.
  void setShortFirstPageEnds(bool ends) { shortFirstPageEnds_ = ends; }
  // Called after every change of items, page or empty.
  void setOnItemsChanged(std::function<void()> f) { onItemsChanged_ = std::move(f); }

 private:
  void apply(bool loadMore, bool firstPage, Rows rows);
  void fail(bool loadMore);
  void footerAfterFrame(FooterStatus s);

  FetchPage fetch_;
  Rows items_;
  int page_ = 1;
  bool empty_ = false;
  RefreshController controller_;
  AfterFrame afterFrame_;
  std::function<void()> onItemsChanged_;
  // Bumped by every refresh: a load-more answer of an earlier generation no longer fits.
  unsigned generation_ = 0;
  unsigned itemsGeneration_ = 0;
  bool loaded_ = false;  // a first page has been shown
  bool shortFirstPageEnds_ = false;
  bool refreshing_ = false;
  bool loadingMore_ = false;
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
};

}  // namespace ui
