/*
 * Loads a board's followers page by page and keeps the rows in step with the search keyword. Each
 * way to page 1 goes through beginFirstPage, which takes a new ticket and leaves it in firstPage_
 * until sendDue may send it. load runs detached, and when it ends it frees running_, applies or
 * drops its answer, and calls sendDue again for a page 1 that had to wait. The object must be
 * owned by a shared_ptr, since load finds its way back through weak_from_this().
 */
#include "features/community/board_members_state.h"

#include <exception>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/community/api.h"
#include "features/community/board_admin.h"
#include "features/community/community_answer.h"

namespace community {

namespace {

constexpr char kMembersLoadFailed[] = "加载失败";

}  // namespace

BoardMembersState::BoardMembersState(nlohmann::json board)
    : board_(board.is_object() ? std::move(board) : nlohmann::json::object()) {}

std::int64_t BoardMembersState::boardId() const { return boardIntOf(board_, "id"); }

void BoardMembersState::loadFirstPage() { beginFirstPage(true); }

void BoardMembersState::beginFirstPage(bool due) {
  firstPage_ = pager_.beginReload();
  firstPageDue_ = due;
  changed();
  sendDue();
}

void BoardMembersState::sendDue() {
  // Three things must hold: a page 1 was begun, its delay is over, and no request is out.
  // Whichever of the last two comes true later calls this again, so the waiting page is sent once.
  if (!firstPage_ || !firstPageDue_ || running_) return;
  const ListPager::Ticket ticket = *firstPage_;
  firstPage_.reset();
  firstPageDue_ = false;
  send(ticket);
}

void BoardMembersState::loadNextPage() {
  if (running_ || firstPage_) return;
  std::optional<ListPager::Ticket> ticket = pager_.beginLoadMore();
  if (!ticket) return;
  send(*ticket);
}

void BoardMembersState::refreshBoardFollowers() {
  if (refreshing_) return;
  refreshing_ = true;
  // The refresh sends page 1 without the search delay. keyword_ already holds the latest text, so
  // nothing is lost with the timer.
  debounce_.cancel();
  beginFirstPage(true);
}

void BoardMembersState::onMemberSearchChanged(const std::string& text) {
  keyword_ = text;
  beginFirstPage(false);
  debounce_ = core::clock().schedule(kMemberSearchDebounce, [this, text] {
    // Guards against a timer for older text: after "a" and then "ab" 200 ms later, a timer still
    // firing for "a" finds "ab" in keyword_ and leaves the page to the later one.
    if (keyword_ != text || !firstPage_) return;
    firstPageDue_ = true;
    sendDue();
  });
}

void BoardMembersState::send(ListPager::Ticket ticket) {
  running_ = true;
  changed();
  // The keyword is copied here, at sending, so a page 1 that waited for another request goes out
  // with the newest text.
  load(weak_from_this(), boardId(), ticket, keyword_).detach();
}

core::Task<void> BoardMembersState::load(std::weak_ptr<BoardMembersState> weak,
                                         std::int64_t boardId, ListPager::Ticket ticket,
                                         std::string keyword) {
  std::string body;
  std::optional<std::string> error;
  try {
    auto request = getBoardFollowers(boardId, ticket.page, keyword);
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = core::describeError(std::current_exception());
  }
  auto self = weak.lock();
  if (!self) co_return;
  // Cleared even for an answer that is about to be dropped; otherwise sendDue below would hold
  // back the waiting page 1 for good.
  self->running_ = false;
  // An answer begun before the last keyword change or refresh is dropped.
  if (self->pager_.accepts(ticket)) {
    const nlohmann::json doc = core::parseJson(body);
    if (!error && (doc.is_discarded() || !doc.is_object())) error = kMembersLoadFailed;
    if (error) {
      core::appLog("板块成员加载失败: " + *error);
      app::showToast(error->empty() ? kMembersLoadFailed : *error);
      self->pager_.failed(ticket);
    } else {
      const CommunityAnswer answer = decodeCommunityAnswer(body);
      if (answer.ok()) {
        std::vector<nlohmann::json> rows;
        const nlohmann::json& data = answer.data;
        if (data.is_object() && data.contains("followers") && data["followers"].is_array()) {
          for (const auto& row : data["followers"]) {
            if (row.is_object()) rows.push_back(row);
          }
        }
        const std::size_t count = rows.size();
        if (ticket.page == 1) {
          self->members_ = std::move(rows);
        } else {
          self->members_.insert(self->members_.end(), rows.begin(), rows.end());
        }
        self->pager_.applied(ticket, count);
      } else {
        app::showToast(answer.msg.empty() ? kMembersLoadFailed : answer.msg);
        self->pager_.failed(ticket);
      }
    }
    // A failed page ends the refresh as well. A dropped answer does not, because the page 1 that
    // replaced it is still to come.
    if (!self->firstPage_) self->refreshing_ = false;
  }
  self->sendDue();
  self->changed();
}

void BoardMembersState::setMemberLevel(const std::string& userId, int level) {
  for (auto& member : members_) {
    // The loop does not stop at the first match, so a user listed in two rows gets the new level
    // in both.
    if (boardTextOf(member, "userId") == userId) member["userLevel"] = level;
  }
  changed();
}

void BoardMembersState::changed() {
  if (onChange) onChange();
}

}  // namespace community
