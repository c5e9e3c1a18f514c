/*
 * Runs a keyword search and its later pages. submit and loadMore take a ticket from the pager,
 * announce the change and hand over to run, which sends the request and applies the answer.
 * Tickets drop outdated answers, and the cancel token stops the request they belonged to.
 */
#include "features/community/community_search.h"

#include <exception>

#include "features/community/api.h"
#include "features/community/paged_answer.h"

namespace community {

core::Task<void> CommunitySearch::submit(std::string keyword) {
  const ListPager::Ticket ticket = pager_.beginReload();
  changed();
  return run(weak_from_this(), ticket, std::move(keyword));
}

core::Task<void> CommunitySearch::loadMore() {
  // Nothing to follow before a first page was shown.
  const std::optional<ListPager::Ticket> ticket =
      pager_.page() >= 1 ? pager_.beginLoadMore() : std::nullopt;
  // Callers always get a task to await, here one that does nothing.
  if (!ticket) return []() -> core::Task<void> { co_return; }();
  changed();
  return run(weak_from_this(), *ticket, keyword_);
}

void CommunitySearch::dispose() {
  // Cleared before the cancel, so a request that ends because of it cannot call back into the
  // page.
  onChange = nullptr;
  if (token_) token_->cancel(kSearchPageClosedReason);
}

core::CancelToken CommunitySearch::freshToken() {
  if (token_) token_->cancel(kNewSearchCancelReason);
  token_ = core::CancelToken();
  return *token_;
}

core::Task<void> CommunitySearch::run(std::weak_ptr<CommunitySearch> weak,
                                      ListPager::Ticket ticket, std::string keyword) {
  // Taking a fresh token cancels the previous request. The strong reference ends with this block,
  // so the wait below does not keep a closed search alive.
  core::CancelToken token;
  if (auto self = weak.lock()) {
    token = self->freshToken();
  } else {
    co_return;
  }
  std::string answer;
  std::exception_ptr failure;
  try {
    auto request = searchCommunity(keyword, ticket.page, token);
    answer = co_await std::move(request);
  } catch (const core::Cancelled&) {
    // A newer search or the page's end took its place: nothing of it is applied.
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  auto self = weak.lock();
  if (!self) co_return;
  PagedAnswer taken = takePagedAnswer(self->pager_, ticket, failure, answer, "社区搜索失败: ");
  if (taken.state == PagedAnswerState::dropped) co_return;
  // The rows stay; only the paging state is announced.
  if (taken.state == PagedAnswerState::refused) {
    self->changed();
    co_return;
  }
  CommunityAnswer& decoded = taken.answer;
  const bool hasData = decoded.data.is_object();
  auto boards = recordsOf<CommunityBoard>(hasData ? std::move(decoded.data["ba"]) : nullptr);
  auto posts = recordsOf<CommunityPost>(hasData ? std::move(decoded.data["posts"]) : nullptr);
  // The keyword is stored only once its first page is applied, so after a failed search loadMore
  // still follows the results on show. Boards are taken from the first page alone.
  if (ticket.page == 1) {
    self->keyword_ = std::move(keyword);
    self->noResults_ = boards.empty() && posts.empty();
    self->boards_ = std::move(boards);
  }
  applyPage(self->pager_, ticket, self->posts_, std::move(posts), self->replacements_);
  self->changed();
}

void CommunitySearch::changed() {
  if (onChange) onChange();
}

}  // namespace community
