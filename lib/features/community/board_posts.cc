/*
 * Fetches, decodes and publishes the pages of the current board's posts. loadBoardPosts takes a
 * ticket from pager_, publishes the loading state and spawns load, which publishes again once the
 * answer is judged. The ticket decides whether an answer still counts. Each state copies the
 * pager's fields, so the pager has to be updated before publish is called.
 */
#include "features/community/board_posts.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/community/api.h"
#include "features/community/board_info.h"

namespace community {

namespace {

constexpr int kPostPageSuccess = 1;

}  // namespace

// A missing or non-integer code stays 0 and so counts as a refusal.
PostPage decodePostPage(const std::string& answer) {
  nlohmann::json doc = core::parseJson(answer);
  if (!doc.is_object()) throw std::runtime_error("post list answer is not a JSON envelope");
  PostPage page;
  if (auto code = doc.find("code"); code != doc.end() && code->is_number_integer())
    page.code = code->get<int>();
  if (auto msg = doc.find("msg"); msg != doc.end() && msg->is_string())
    page.msg = msg->get<std::string>();
  // A refusal may come without data, so it returns before the shape checks.
  if (page.code != kPostPageSuccess) return page;
  auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) throw std::runtime_error("post list has no data");
  auto posts = data->find("posts");
  if (posts == data->end() || !posts->is_array())
    throw std::runtime_error("post list: posts is not a list");
  // One post that is not a map rejects the whole page, before any record is made.
  for (const auto& post : *posts) {
    if (!post.is_object()) throw std::runtime_error("post list: a post is not a map");
  }
  page.posts = recordsOf<CommunityPost>(std::move(*posts));
  return page;
}

BoardPostListNotifier::BoardPostListNotifier(core::Container& container)
    : Notifier(BoardPostListState{}, "board post list disposed"), container_(container) {}

void BoardPostListNotifier::loadBoardPosts(bool loadMore) {
  std::optional<ListPager::Ticket> ticket;
  if (loadMore) {
    ticket = pager_.beginLoadMore();
  } else {
    ticket = pager_.beginReload();
  }
  if (!ticket) return;
  // The rows are the same here; only the paging fields differ.
  publish(state().posts, false);
  spawn(load(*ticket));
}

core::Task<void> BoardPostListNotifier::load(ListPager::Ticket ticket) {
  // Read before the await, so the request asks for the board that is current now.
  const std::int64_t boardId = container_.get(currentBoardProvider)->state().id;
  std::exception_ptr failure;
  PostPage page;
  try {
    auto request = getBoardPostList(boardId, ticket.page);
    std::string answer = co_await std::move(request);
    // Tested before decoding: an outdated answer is dropped even when it is malformed.
    if (!pager_.accepts(ticket)) co_return;
    page = decodePostPage(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  // An outdated request's failure is still rethrown, but leaves the pager and the state alone.
  if (failure) {
    if (pager_.accepts(ticket)) {
      pager_.failed(ticket);
      publish(state().posts, false);
    }
    std::rethrow_exception(failure);
  }
  if (page.code != kPostPageSuccess) {
    app::showToast(page.msg);
    pager_.failed(ticket);
    publish(state().posts, false);
    co_return;
  }
  // Taken before the page is cleared, as the pager needs the number of posts received.
  const std::size_t count = page.posts.size();
  // The list keeps each post's row fields; the page's maps go with this frame.
  std::vector<BoardPostSummary> rows = summarizeBoardPosts(page.posts);
  page.posts.clear();
  PostList posts =
      ticket.page == 1 ? PostList(std::move(rows)) : state().posts.appended(std::move(rows));
  pager_.applied(ticket, count);
  publish(std::move(posts), ticket.page == 1);
}

// The pager is not told of the removal, so its page and has-more stay as they were.
void BoardPostListNotifier::removeBoardPost(std::int64_t postId) {
  publish(state().posts.without(postId), true);
}

void BoardPostListNotifier::publish(PostList posts, bool replaced) {
  BoardPostListState next;
  next.posts = std::move(posts);
  next.replaced = replaced;
  next.page = pager_.page();
  next.hasMore = pager_.hasMore();
  next.isEmpty = pager_.isEmpty();
  next.loading = pager_.loading();
  next.requestSequence = pager_.sequence();
  next.footer = pager_.footerStatus();
  setState(std::move(next));
}

}  // namespace community
