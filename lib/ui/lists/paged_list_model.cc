#include "ui/lists/paged_list_model.h"

namespace ui {

void RefreshController::setHeader(HeaderStatus s) {
  if (header_ == s) return;
  header_ = s;
  if (onChange_) onChange_();
}

void RefreshController::setFooter(FooterStatus s) {
  if (footer_ == s) return;
  footer_ = s;
  if (onChange_) onChange_();
}

PagedListModel::PagedListModel(FetchPage fetch) : fetch_(std::move(fetch)) {}

PagedListModel::~PagedListModel() { close(); }

void PagedListModel::close() { *open_ = false; }

core::Task<void> PagedListModel::load(bool loadMore) {
  // One load of each kind at a time: a second one would ask for the same rows again. A
  // refresh may overtake a load-more, whose answer then no longer fits and is dropped.
  if (refreshing_ || (loadMore && loadingMore_)) co_return;
  std::weak_ptr<bool> open = open_;
  const unsigned generation = loadMore ? generation_ : ++generation_;
  // Until a first page has been shown (a failed first load), a load-more asks for that page.
  const bool firstPage = !loadMore || !loaded_;
  const int page = firstPage ? 1 : page_ + 1;
  (loadMore ? loadingMore_ : refreshing_) = true;
  if (loadMore) controller_.setFooter(FooterStatus::loading);
  if (!loadMore) controller_.setHeader(HeaderStatus::refreshing);
  Rows rows;
  bool ok = true;
  try {
    core::Task<Rows> fetching = fetch_(page, kPageSize);
    rows = co_await std::move(fetching);
    for (const nlohmann::json& row : rows) {
      if (!row.is_object()) ok = false;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  auto alive = open.lock();
  if (!alive || !*alive) co_return;
  (loadMore ? loadingMore_ : refreshing_) = false;
  if (generation != generation_) {
    // A refresh started meanwhile; these rows belong to the list it replaces.
    if (loadMore) footerAfterFrame(FooterStatus::idle);
    co_return;
  }
  if (ok) {
    apply(loadMore, firstPage, std::move(rows));
  } else {
    fail(loadMore);
  }
}

void PagedListModel::apply(bool loadMore, bool firstPage, Rows rows) {
  if (loadMore) {
    footerAfterFrame(rows.size() >= static_cast<size_t>(kPageSize) ? FooterStatus::idle
                                                                   : FooterStatus::noMore);
  }
  if (loadMore && !firstPage) {
    if (!rows.empty()) ++page_;
    items_.insert(items_.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
  } else {
    const bool shortPage = !rows.empty() && rows.size() < static_cast<size_t>(kPageSize);
    page_ = 1;
    empty_ = rows.empty();
    items_ = std::move(rows);
    ++itemsGeneration_;
    loaded_ = true;
    controller_.setHeader(HeaderStatus::completed);
    if (!loadMore) {
      if (shortFirstPageEnds_ && shortPage) {
        controller_.setFooter(FooterStatus::noMore);
      } else if (controller_.footer() == FooterStatus::noMore) {
        controller_.setFooter(FooterStatus::idle);
      }
    }
  }
  if (onItemsChanged_) onItemsChanged_();
}

void PagedListModel::fail(bool loadMore) {
  if (loadMore) {
    footerAfterFrame(FooterStatus::failed);
  } else {
    controller_.setHeader(HeaderStatus::failed);
  }
}

void PagedListModel::footerAfterFrame(FooterStatus s) {
  if (!afterFrame_) {
    controller_.setFooter(s);
    return;
  }
  std::weak_ptr<bool> open = open_;
  afterFrame_([this, open, s] {
    auto alive = open.lock();
    if (alive && *alive) controller_.setFooter(s);
  });
}

}  // namespace ui
