// The posts of the shown board, 20 a page, held by boardPostListProvider. The paging lives
// here rather than in the page, so it survives the board page; a reload starts it again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/community/list_pager.h"
#include "features/community/post_list.h"
#include "features/community/records.h"

namespace core {
class Container;
}

namespace community {

inline constexpr int kBoardPostPageSize = 20;

struct BoardPostListState {
  // In the service's order, each post as its row's fields; states share their pages, so a
  // page appended copies no post.
  PostList posts;
  // Rows of the last change: replaced (a first page, a removal) or appended at the end.
  bool replaced = true;
  // The pager's fields as of this state.
  int page = 0;
  bool hasMore = true;
  bool isEmpty = false;
  bool loading = false;
  unsigned requestSequence = 0;
  ui::FooterStatus footer = ui::FooterStatus::canLoad;
};

class BoardPostListNotifier : public core::Notifier<BoardPostListState> {
 public:
  explicit BoardPostListNotifier(core::Container& container);

  // false: page 1 of the current board (every older answer is dropped); true: the next
  // page, unless none is left or a request is out. Returns at once; an answer with another
  // code shows its msg and keeps the list; a failure is logged and the page is asked again
  // at the next load-more.
  void loadBoardPosts(bool loadMore);
  // The list without the posts of that id.
  void removeBoardPost(std::int64_t postId);

  const ListPager& pager() const { return pager_; }

 private:
  core::Task<void> load(ListPager::Ticket ticket);
  void publish(PostList posts, bool replaced);

  core::Container& container_;
  ListPager pager_{kBoardPostPageSize};
};

inline const core::Provider<BoardPostListNotifier> boardPostListProvider{
    "boardPostListProvider",
    [](core::Container& c) { return core::makeHolder<BoardPostListNotifier>(c); }};

// Decodes one page of a post-list answer: its code, msg and data.posts. Throws when the text
// is no JSON envelope, or data.posts is not a list of maps.
struct PostPage {
  int code = 0;
  std::string msg;
  std::vector<CommunityPost> posts;
};
PostPage decodePostPage(const std::string& answer);

}  // namespace community
