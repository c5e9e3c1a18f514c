/*
 * Derives the board header's flags and carries out its actions on the current board. A follow
 * marks the board as in flight, runs as a detached task, and on success corrects the current
 * board's record in place instead of loading it again. The task holds the actions object only
 * weakly, so it can finish after the tab has gone. Starting a post asks the tab to reopen the
 * board and puts up the editor from a copy of the record taken beforehand.
 */
#include "features/community/board_page_actions.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/community/api.h"
#include "core/text/json_text.h"

namespace community {

namespace {

constexpr int kFollowSuccess = 1;
constexpr std::int64_t kPublishAll = 0;
constexpr std::int64_t kPublishOwnerPosts = 1;
constexpr std::int64_t kPublishOwnerPostsComments = 2;

bool followTeamListed(const std::shared_ptr<const nlohmann::json>& list) {
  return list && !list->is_null() && !list->empty();
}

}  // namespace

BoardHeaderFlags boardHeaderFlags(const BoardInfo& board) {
  BoardHeaderFlags flags;
  flags.isCreator = board.createBy == core::currentUser.userid();
  flags.mayPublish = board.publishAuthority == kPublishAll || flags.isCreator;
  // Not simply the opposite of mayPublish: for a viewer who is not the creator, a publishAuthority
  // of 1 gives restricted, while a value such as 3 gives neither flag.
  flags.restricted = (board.publishAuthority == kPublishOwnerPosts ||
                      board.publishAuthority == kPublishOwnerPostsComments) &&
                     !flags.isCreator;
  // An owner map that is empty, as initBoardInfo sets it, does not count as a team.
  flags.hasTeam = followTeamListed(board.baCreater) || followTeamListed(board.baMangers);
  return flags;
}

BoardPageActions::BoardPageActions(core::Container& container,
                                   std::function<void(std::int64_t)> openBoard)
    : container_(container), openBoard_(std::move(openBoard)) {}

void BoardPageActions::toggleBoardFollow() {
  const BoardInfo board = container_.get(currentBoardProvider)->state();
  if (board.id == 0 || following_.count(board.id)) return;
  // Entered before the callback runs, so a header that asks followInFlight from there already gets
  // true. Entries are per board, so a request for one board does not block another.
  following_.insert(board.id);
  if (onFollowChange) onFollowChange();
  follow(weak_from_this(), container_, board.id, board.isFollowed == "1").detach();
}

core::Task<void> BoardPageActions::follow(std::weak_ptr<BoardPageActions> weak,
                                          core::Container& container, std::int64_t boardId,
                                          bool unfollow) {
  std::exception_ptr failure;
  nlohmann::json doc;
  try {
    auto request = unfollow ? unfollowBoard(boardId) : followBoard(boardId);
    const std::string answer = co_await std::move(request);
    doc = core::parseJson(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  auto self = weak.lock();
  if (self) {
    // Runs before the outcome is looked at: on a failure or refusal too the board must leave the
    // set, or later taps on it would be ignored.
    self->following_.erase(boardId);
    if (self->onFollowChange) self->onFollowChange();
  }
  if (failure) {
    core::appLog("关注板块失败: " + core::describeError(failure));
    co_return;
  }
  const auto code = doc.is_object() ? doc.find("code") : doc.end();
  const bool ok = code != doc.end() && code->is_number_integer() && code->get<int>() == kFollowSuccess;
  if (!ok) {
    // A refusal without a usable msg ends silently, with neither a toast nor a change of the
    // record.
    const auto msg = doc.is_object() ? doc.find("msg") : doc.end();
    if (msg != doc.end() && msg->is_string() && !msg->get_ref<const std::string&>().empty())
      app::showToast(msg->get<std::string>());
    co_return;
  }
  // The tab may have gone and another board may be current by now: only the board the
  // request was for takes the change.
  if (self) {
    auto current = container.get(currentBoardProvider);
    BoardInfo shown = current->state();
    if (shown.id == boardId) {
      shown.isFollowed = unfollow ? "0" : "1";
      // The count is adjusted locally: 41 members become 42 after a follow and 40 after an
      // unfollow.
      shown.memberNum += unfollow ? -1 : 1;
      current->setCurrentBoard(shown);
    }
  }
  app::showToast(unfollow ? "取消关注" : "关注成功");
}

void BoardPageActions::openPostComposerForBoard() {
  const BoardInfo board = container_.get(currentBoardProvider)->state();
  if (openBoard_) openBoard_(board.id);
  // The arguments are set before the cover, so whatever reacts to the cover finds this board's
  // values and not those of an earlier post.
  container_.get(app::homeCoverArgsProvider)
      ->set(nlohmann::json{{"baId", board.id},
                           {"draftId", 0},
                           {"needCoin", board.needCoin},
                           {"groupId", ""}});
  container_.get(app::homeCoverProvider)->set(app::HomeCover::postCreate);
}

}  // namespace community
