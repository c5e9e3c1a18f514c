/*
 * Keeps a board's posts as short row summaries in a list whose versions share pages. A version is
 * a store plus the number of pages and posts it may see, so growing the store leaves older
 * versions unchanged. Lookups find the page through the cumulative ends, while removal builds a
 * new list with a store of its own.
 */
#include "features/community/post_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "features/community/api.h"
#include "features/community/post_preview.h"

namespace community {

namespace {

std::string boardPostPreview(const CommunityPost& post) {
  // The board list shows no preview of a rich-text body.
  if (post.contentType() == kRichTextPost) return {};
  return postPreviewText(post.content(), static_cast<int>(post.contentType()));
}

}  // namespace

// Everything a row needs is copied or computed here, the preview included, so the summary keeps no
// hold on the post's map.
BoardPostSummary::BoardPostSummary(const CommunityPost& post)
    : id_(post.id()),
      contentType_(post.contentType()),
      commentNum_(post.commentNum()),
      likeNum_(post.likeNum()),
      groupRecordId_(post.groupRecordId()),
      title_(post.title()),
      preview_(boardPostPreview(post)),
      senderAvatar_(post.senderAvatar()),
      senderNickname_(post.senderNickname()),
      isVip_(post.isVip()),
      isSticky_(post.isSticky()) {
  const CommunityRecord group(post.group());
  groupId_ = group.textAt("groupId");
  groupName_ = group.textAt("name");
}

std::vector<BoardPostSummary> summarizeBoardPosts(const std::vector<CommunityPost>& posts) {
  std::vector<BoardPostSummary> out;
  out.reserve(posts.size());
  for (const CommunityPost& post : posts) out.emplace_back(post);
  return out;
}

// store_ is set even for an empty list, so appended can use it without a null check.
PostList::PostList() : store_(std::make_shared<Store>()) {}

PostList::PostList(std::vector<BoardPostSummary> posts) : PostList() {
  // No empty page is ever stored, so the ends rise strictly and the search in operator[] stays
  // unambiguous.
  if (posts.empty()) return;
  size_ = posts.size();
  store_->pages.push_back(std::make_shared<const std::vector<BoardPostSummary>>(std::move(posts)));
  store_->ends.push_back(size_);
  pages_ = 1;
}

PostList::PostList(std::shared_ptr<Store> store, std::size_t pages, std::size_t size)
    : store_(std::move(store)), pages_(pages), size_(size) {}

// Finds the first end greater than the index. With ends {20, 40, 45}, index 20 lands on page 1 at
// offset 0 and index 44 on page 2 at offset 4. Only this version's pages_ entries are searched,
// since a newer version may have added more. back() on an empty list wraps to a huge index and
// throws here.
const BoardPostSummary& PostList::operator[](std::size_t index) const {
  if (index >= size_) throw std::out_of_range("PostList index");
  const auto endsEnd = store_->ends.begin() + static_cast<std::ptrdiff_t>(pages_);
  const auto at = std::upper_bound(store_->ends.begin(), endsEnd, index);
  const std::size_t page = static_cast<std::size_t>(at - store_->ends.begin());
  const std::size_t start = page == 0 ? 0 : store_->ends[page - 1];
  return (*store_->pages[page])[index - start];
}

PostList PostList::appended(std::vector<BoardPostSummary> page) const {
  if (page.empty()) return *this;
  const std::size_t size = size_ + page.size();
  auto shared = std::make_shared<const std::vector<BoardPostSummary>>(std::move(page));
  // The newest version grows the shared store; an older one starts a store of its own.
  std::shared_ptr<Store> store = store_;
  // A differing page count means another version has already grown this store. If a one-page list
  // is appended to twice, the second call finds two pages, copies the pointer to its own first
  // page into a new store and adds there.
  if (store->pages.size() != pages_) {
    store = std::make_shared<Store>();
    store->pages.assign(store_->pages.begin(),
                        store_->pages.begin() + static_cast<std::ptrdiff_t>(pages_));
    store->ends.assign(store_->ends.begin(),
                       store_->ends.begin() + static_cast<std::ptrdiff_t>(pages_));
  }
  store->pages.push_back(std::move(shared));
  store->ends.push_back(size);
  return PostList(std::move(store), pages_ + 1, size);
}

// Copies the remaining summaries into a single page, so the cost grows with the whole list, even
// when no post has that id.
PostList PostList::without(std::int64_t postId) const {
  std::vector<BoardPostSummary> kept;
  kept.reserve(size_);
  for (const BoardPostSummary& post : *this) {
    if (post.id() != postId) kept.push_back(post);
  }
  return PostList(std::move(kept));
}

}  // namespace community
