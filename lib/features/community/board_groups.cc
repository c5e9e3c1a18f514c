/*
 * Loads a board's group chats page by page and lets the viewer ask to join one. loadBoardGroups
 * takes a ticket from the pager and starts load, which merges the answer into groups_ under that
 * ticket. applyToBoardGroup sends the request, marks the row and opens the chat if the group
 * admits at once. Both coroutines hold the list only weakly across awaits, so it may go away while
 * a request runs; changed tells the listener about new state.
 */
#include "features/community/board_groups.h"

#include <exception>
#include <string>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"
#include "features/community/paged_answer.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"

namespace community {

namespace {

constexpr char kAppliedToast[] = "请求已发送";

bool admitsAtOnce(const nlohmann::json& group) {
  auto it = group.find("alwaysAgree");
  // Accepts the number 1, also written 1.0, but not true or "1".
  return it != group.end() && it->is_number() && it->get<double>() == 1;
}

}  // namespace

// Integers become text, so an id sent as 42 matches one sent as "42". Other types and missing keys
// give "".
std::string boardGroupText(const nlohmann::json& group, const char* key) {
  auto it = group.find(key);
  if (it == group.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

BoardGroupsList::BoardGroupsList(core::Container& container, std::int64_t boardId)
    : container_(container), boardId_(boardId) {}

void BoardGroupsList::loadBoardGroups(bool loadMore) {
  std::optional<ListPager::Ticket> ticket =
      loadMore ? pager_.beginLoadMore() : std::optional(pager_.beginReload());
  // The pager may grant no further page; a reload always gets a ticket.
  if (!ticket) return;
  changed();
  // Nobody awaits the detached task, so it gets a weak pointer instead of keeping the list alive.
  load(weak_from_this(), boardId_, *ticket).detach();
}

core::Task<void> BoardGroupsList::load(std::weak_ptr<BoardGroupsList> weak, std::int64_t boardId,
                                       ListPager::Ticket ticket) {
  std::string answer;
  std::exception_ptr failure;
  try {
    auto request = getBoardGroups(boardId, ticket.page);
    answer = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  auto self = weak.lock();
  if (!self) co_return;
  // Failure and answer go in together, and the pager judges them against the ticket. A dropped
  // result ends without notifying the listener, a refused one notifies it.
  PagedAnswer taken = takePagedAnswer(self->pager_, ticket, failure, answer, "加载板块群聊失败: ");
  if (taken.state == PagedAnswerState::dropped) co_return;
  if (taken.state == PagedAnswerState::refused) {
    self->changed();
    co_return;
  }
  CommunityAnswer& decoded = taken.answer;
  std::vector<nlohmann::json> page;
  if (decoded.data.is_object()) {
    if (auto groups = decoded.data.find("groups"); groups != decoded.data.end() && groups->is_array()) {
      for (auto& group : *groups) {
        // Entries that are not objects are skipped, so the rows can be searched by key later.
        if (group.is_object()) page.push_back(std::move(group));
      }
    }
  }
  applyPage(self->pager_, ticket, self->groups_, std::move(page), self->replacements_);
  self->changed();
}

core::Task<void> BoardGroupsList::applyToBoardGroup(std::size_t index) {
  if (index >= groups_.size()) co_return;
  // Copied because a reload during the awaits may replace groups_ and make the index point
  // elsewhere.
  const nlohmann::json group = groups_[index];
  std::weak_ptr<BoardGroupsList> weak = weak_from_this();
  // Taken before the awaits, so the chat can still be opened once the list is gone; the container
  // itself has to outlive this task.
  core::Container* container = &container_;
  std::string answer;
  try {
    auto request = contacts::sendFriendApply(boardGroupText(group, "groupId"), proto::CT_GROUP, "");
    answer = co_await std::move(request);
  } catch (...) {
    core::appLog("申请加入群聊失败: " + core::describeError(std::current_exception()));
    co_return;
  }
  const CommunityAnswer decoded = decodeCommunityAnswer(answer);
  if (!decoded.ok()) {
    // A refusal shows the service's own message, while a request that threw is only logged.
    if (!decoded.msg.empty()) app::showToast(decoded.msg);
    co_return;
  }
  const bool joined = admitsAtOnce(group);
  // The row of that group, wherever a refresh meanwhile put it.
  if (auto self = weak.lock()) {
    const std::string groupId = boardGroupText(group, "groupId");
    for (nlohmann::json& row : self->groups_) {
      if (boardGroupText(row, "groupId") == groupId)
        row["isApply"] = joined ? kBoardGroupJoined : kBoardGroupApplied;
    }
    self->changed();
  }
  if (!joined) {
    app::showToast(kAppliedToast);
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto open = container->get(conversations::currentChatProvider)
                    ->openChatById(boardGroupText(group, "chatId"));
    co_await std::move(open);
  } catch (...) {
    failure = std::current_exception();
  }
  // The row stays marked as joined even if the chat fails to open.
  if (failure) core::appLog("打开群聊失败: " + core::describeError(failure));
}

void BoardGroupsList::changed() {
  if (onChange) onChange();
}

}  // namespace community
