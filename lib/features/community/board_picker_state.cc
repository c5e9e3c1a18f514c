/*
 * Lists the boards a post can be moved to and performs the move. The mode chooses both what is
 * asked for and what is kept: up to kPickerWideMode the followed boards, filtered by keeps, above
 * it all boards unfiltered. Pages run through the pager's tickets, and the load and move tasks
 * hold the picker only weakly, so closing it does not disturb a request on its way.
 */
#include "features/community/board_picker_state.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/my_community_list.h"

namespace community {

namespace {

constexpr std::int64_t kPickerWideMode = 1;  // above it: every board
constexpr std::int64_t kPickerOwnerOnly = 2;  // publishAuthority from which owners alone publish

}  // namespace

BoardPickerState::BoardPickerState(std::int64_t postId, std::int64_t mode)
    : postId_(postId), mode_(mode), pager_(kBoardListPageSize) {}

int BoardPickerState::typ() const { return mode_ <= kPickerWideMode ? kFollowedBoards : kAllBoards; }

bool BoardPickerState::keeps(const CommunityBoard& board) const {
  if (mode_ > kPickerWideMode) return true;
  return board.publishAuthority() < kPickerOwnerOnly ||
         board.createBy() == core::currentUser.userid();
}

void BoardPickerState::loadMoveTargetBoards(bool loadMore) {
  // A reload always gets a ticket; loading more may get none, and then nothing is sent.
  std::optional<ListPager::Ticket> ticket =
      loadMore ? pager_.beginLoadMore() : std::optional(pager_.beginReload());
  if (!ticket) return;
  load(weak_from_this(), typ(), *ticket).detach();
}

core::Task<void> BoardPickerState::load(std::weak_ptr<BoardPickerState> weak, int typ,
                                        ListPager::Ticket ticket) {
  auto request = followingBoardsPage(typ, ticket.page, "加载板块失败: ");
  std::optional<nlohmann::json> list = co_await std::move(request);
  auto self = weak.lock();
  // Once the pager no longer accepts the ticket, the answer must touch neither the rows nor the
  // pager.
  if (!self || !self->pager_.accepts(ticket)) co_return;
  if (!list) {
    self->pager_.failed(ticket);
    if (self->onChange) self->onChange();
    co_return;
  }
  std::vector<CommunityBoard> received = recordsOf<CommunityBoard>(std::move(*list));
  // Cleared only now that page 1 has answered, so the old rows stay on show during a reload and
  // survive a failed one.
  if (ticket.page == 1) self->boards_.clear();
  // Moving boards out does not shorten received: if 10 arrive and 3 are kept, applied() below
  // still gets 10.
  for (auto& board : received) {
    if (self->keeps(board)) self->boards_.push_back(std::move(board));
  }
  // What the service sent decides whether more pages exist, not what the filter kept.
  self->pager_.applied(ticket, received.size());
  if (self->onChange) self->onChange();
}

void BoardPickerState::movePost(std::int64_t boardId) {
  // The post id goes along by value, so the move does not need the picker to stay alive.
  move(weak_from_this(), boardId, postId_).detach();
}

core::Task<void> BoardPickerState::move(std::weak_ptr<BoardPickerState> weak, std::int64_t boardId,
                                        std::int64_t postId) {
  std::string answer;
  try {
    auto request = community::movePost(boardId, postId);
    answer = co_await std::move(request);
  } catch (...) {
    core::appLog("移动文章失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  CommunityAnswer decoded = decodeCommunityAnswer(answer);
  if (!decoded.ok()) {
    if (!decoded.msg.empty()) app::showToast(decoded.msg);
    co_return;
  }
  // The service has already moved the post here, so the toast appears even when the picker is
  // gone; only the callback depends on it.
  if (auto self = weak.lock(); self && self->moved) self->moved();
  app::showToast("移动成功");
}

}  // namespace community
