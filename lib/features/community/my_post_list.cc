/*
 * Loads the user's posts page by page and turns each into a row with its preview ready. Both entry
 * points take a ticket from the pager and start the same detached coroutine, which fetches,
 * decodes and then applies the page or marks it failed. The shared alive_ flag guards against the
 * object being gone, the ticket against an answer the pager no longer waits for.
 */
#include "features/community/my_post_list.h"

#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "features/community/api.h"
#include "features/community/board_posts.h"
#include "features/community/community_answer.h"
#include "features/community/post_preview.h"

namespace community {

MyPostList::MyPostList(std::string kind) : kind_(std::move(kind)) {}

MyPostList::~MyPostList() { *alive_ = false; }

void MyPostList::loadFirstPage() {
  const ListPager::Ticket ticket = pager_.beginReload();
  loadMyPostPage(ticket).detach();
}

void MyPostList::loadNextPage() {
  if (auto ticket = pager_.beginLoadMore()) loadMyPostPage(*ticket).detach();
}

core::Task<void> MyPostList::loadMyPostPage(ListPager::Ticket ticket) {
  // This copy of the flag outlives the object, so it can be read after the wait; collect is copied
  // too, as kind_ may be gone by then.
  std::shared_ptr<bool> alive = alive_;
  const bool collect = collected();
  PostPage page;
  std::exception_ptr failure;
  try {
    std::string answer;
    if (collect) {
      answer = co_await getCollectedPosts(kMyPostPageSize, ticket.page);
    } else {
      answer = co_await getMyPosts(kMyPostPageSize, ticket.page);
    }
    if (!*alive) co_return;
    page = decodePostPage(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  // Needed here as well, since a thrown request skips the check inside the try.
  if (!*alive || !pager_.accepts(ticket)) co_return;
  if (failure) {
    core::appLog(std::string(collect ? "收藏列表" : "我的文章") +
                 "加载失败: " + core::describeError(failure));
    pager_.failed(ticket);
    changed(false);
    co_return;
  }
  if (page.code != kCommunityAnswerOk) {
    app::showToast(page.msg);
    pager_.failed(ticket);
    changed(false);
    co_return;
  }
  if (ticket.page == 1) rows_.clear();
  const std::size_t count = page.posts.size();
  for (CommunityPost& post : page.posts) {
    // The preview has to be made before the post is moved into its row.
    std::string preview = postPreviewText(post.content(), static_cast<int>(post.contentType()));
    rows_.push_back(MyPostRow{std::move(post), std::move(preview)});
  }
  pager_.applied(ticket, count);
  changed(ticket.page == 1);
}

void MyPostList::changed(bool replaced) {
  if (onChange_) onChange_(replaced);
}

}  // namespace community
