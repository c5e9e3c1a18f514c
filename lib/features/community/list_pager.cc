/*
 * Hands out a ticket for each page request and lets an answer change the paging state only while
 * its ticket is still the one in flight. Every change of state ends in the callback.
 */
#include "features/community/list_pager.h"

namespace community {

ListPager::ListPager(int pageSize) : pageSize_(pageSize) {}

ListPager::Ticket ListPager::beginReload() {
  ++sequence_;
  hasMore_ = true;
  lastFailed_ = false;
  // Replaces a load-more still in flight, whose older sequence then fails the test in accepts().
  inFlight_ = Ticket{1, sequence_};
  changed();
  return *inFlight_;
}

std::optional<ListPager::Ticket> ListPager::beginLoadMore() {
  if (!hasMore_ || inFlight_) return std::nullopt;
  // page_ moves only in applied(), so after a failed first page it is still 0 and page 1 is asked
  // again.
  inFlight_ = Ticket{page_ + 1, sequence_};
  changed();
  return inFlight_;
}

bool ListPager::accepts(const Ticket& ticket) const {
  return inFlight_ && inFlight_->sequence == ticket.sequence && inFlight_->page == ticket.page;
}

void ListPager::applied(const Ticket& ticket, std::size_t rows) {
  if (!accepts(ticket)) return;
  inFlight_.reset();
  lastFailed_ = false;
  page_ = ticket.page;
  if (ticket.page == 1) isEmpty_ = rows == 0;
  // With a page size of 10, a full last page leaves hasMore_ set; the empty page after it ends the
  // paging.
  if (rows < static_cast<std::size_t>(pageSize_)) hasMore_ = false;
  changed();
}

void ListPager::failed(const Ticket& ticket) {
  if (!accepts(ticket)) return;
  inFlight_.reset();
  lastFailed_ = true;
  changed();
}

ui::FooterStatus ListPager::footerStatus() const {
  if (inFlight_ && inFlight_->page > 1) return ui::FooterStatus::loading;
  if (lastFailed_) return ui::FooterStatus::failed;
  if (!hasMore_) return ui::FooterStatus::noMore;
  return ui::FooterStatus::canLoad;
}

void ListPager::changed() {
  if (onChange_) onChange_();
}

}  // namespace community
