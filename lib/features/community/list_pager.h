// The one paging rule of the community lists (a board's posts, a board's groups, a group's
// posts, the user's own, collected and read posts): page, page size, has-more, is-empty, an
// in-flight mark and a reload sequence.
//
//   auto ticket = pager.beginLoadMore();     // none: no more pages, or a request in flight
//   if (!ticket) return;
//   std::string answer = co_await api::list(pager.pageOf(*ticket));
//   if (!pager.accepts(*ticket)) co_return;  // a reload came meanwhile
//   ... code 1: apply the rows, then pager.applied(*ticket, rows.size());
//   ... else:   pager.failed(*ticket);
//
// One request in flight per list: a load-more while another request is out is refused.
// The page moves on only when its answer was applied, so a failed or refused page is asked
// again at the next end of the list. A reload (page 1) is always allowed: it raises the
// sequence, which drops the answer of every request started before it. An answer shorter
// than the page size ends the paging until the next reload.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "ui/lists/refresh_status.h"

namespace community {

class ListPager {
 public:
  struct Ticket {
    int page = 1;
    unsigned sequence = 0;
  };

  explicit ListPager(int pageSize);

  int pageSize() const { return pageSize_; }
  // The last page whose answer was applied (0 before the first).
  int page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  // The last applied first page had no rows.
  bool isEmpty() const { return isEmpty_; }
  bool loading() const { return inFlight_.has_value(); }
  bool reloading() const { return inFlight_ && inFlight_->page == 1; }
  unsigned sequence() const { return sequence_; }

  Ticket beginReload();
  std::optional<Ticket> beginLoadMore();
  // Whether the answer of `ticket` may still be applied.
  bool accepts(const Ticket& ticket) const;
  void applied(const Ticket& ticket, std::size_t rows);
  // The request failed or its answer was refused; the page stays where it was.
  void failed(const Ticket& ticket);

  // The footer's status for a list that shows this pager: loading while a load-more is
  // out, failed after a failed one, no more at the end, else can load.
  ui::FooterStatus footerStatus() const;
  // Called after every change of the fields above.
  void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

 private:
  void changed();

  int pageSize_;
  int page_ = 0;
  bool hasMore_ = true;
  bool isEmpty_ = false;
  bool lastFailed_ = false;
  unsigned sequence_ = 0;
  std::optional<Ticket> inFlight_;
  std::function<void()> onChange_;
};

}  // namespace community
