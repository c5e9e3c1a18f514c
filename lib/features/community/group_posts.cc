/*
 * Loads one group's posts page by page, with a ticket from the pager tying each request to its
 * answer. Both public methods take a ticket, notify the owner and hand over to one static
 * coroutine, which changes the rows only once the ticket and the answer have been checked.
 */
#include "features/community/group_posts.h"

#include <exception>

#include "features/community/api.h"
#include "features/community/paged_answer.h"

namespace community {

GroupPostsList::GroupPostsList(std::string groupId) : groupId_(std::move(groupId)) {}

core::Task<void> GroupPostsList::loadGroupPosts() {
  const std::optional<ListPager::Ticket> ticket = pager_.beginLoadMore();
  // With no ticket the caller still gets an awaitable task, one that finishes without sending a
  // request.
  if (!ticket) return []() -> core::Task<void> { co_return; }();
  changed();
  return load(weak_from_this(), groupId_, *ticket);
}

core::Task<void> GroupPostsList::refreshGroupPosts() {
  const ListPager::Ticket ticket = pager_.beginReload();
  changed();
  return load(weak_from_this(), groupId_, ticket);
}

core::Task<void> GroupPostsList::load(std::weak_ptr<GroupPostsList> weak, std::string groupId,
                                      ListPager::Ticket ticket) {
  std::string answer;
  std::exception_ptr failure;
  try {
    auto request = getGroupPosts(std::move(groupId), ticket.page);
    answer = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  auto self = weak.lock();
  // Only a weak pointer is held across the await, so a pending request doesn't keep the list
  // alive.
  if (!self) co_return;
  PagedAnswer taken = takePagedAnswer(self->pager_, ticket, failure, answer, "加载群文章失败: ");
  if (taken.state == PagedAnswerState::dropped) co_return;
  if (taken.state == PagedAnswerState::refused) {
    self->changed();
    co_return;
  }
  CommunityAnswer& decoded = taken.answer;
  // Indexing a JSON array by key would throw, so data that is no object is passed on as null.
  auto posts =
      recordsOf<CommunityPost>(decoded.data.is_object() ? std::move(decoded.data["posts"]) : nullptr);
  applyPage(self->pager_, ticket, self->posts_, std::move(posts), self->replacements_);
  self->changed();
}

void GroupPostsList::changed() {
  if (onChange) onChange();
}

}  // namespace community
