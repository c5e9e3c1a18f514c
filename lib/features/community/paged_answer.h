// The common end of a community list's page request: the answer of `ticket` is applied only
// while its pager still accepts it; a request that failed is logged after `failureLog`, an
// answer with another code shows its msg, and both leave the page to be asked again.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "features/community/community_answer.h"
#include "features/community/list_pager.h"

namespace community {

enum class PagedAnswerState { dropped, refused, accepted };

struct PagedAnswer {
  PagedAnswerState state = PagedAnswerState::dropped;
  CommunityAnswer answer;
};

// dropped: the pager no longer waits for it (nothing changed); refused: the pager has
// marked the page failed; accepted: the answer is for the caller to apply.
PagedAnswer takePagedAnswer(ListPager& pager, const ListPager::Ticket& ticket,
                            const std::exception_ptr& failure, const std::string& text,
                            std::string_view failureLog);

// An accepted page into its list: page 1 replaces the rows (and counts a replacement, which
// tells views a new list from appended rows), a later page appends; then the pager learns
// how many came.
template <class Row>
void applyPage(ListPager& pager, const ListPager::Ticket& ticket, std::vector<Row>& rows,
               std::vector<Row> page, unsigned& replacements) {
  const std::size_t count = page.size();
  if (ticket.page == 1) {
    rows = std::move(page);
    ++replacements;
  } else {
    rows.insert(rows.end(), std::make_move_iterator(page.begin()),
                std::make_move_iterator(page.end()));
  }
  pager.applied(ticket, count);
}

}  // namespace community
