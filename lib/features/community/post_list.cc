#include "features/community/post_list.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace community {

PostList::PostList() : store_(std::make_shared<Store>()) {}

PostList::PostList(std::vector<CommunityPost> posts) : PostList() {
  if (posts.empty()) return;
  size_ = posts.size();
  store_->pages.push_back(std::make_shared<const std::vector<CommunityPost>>(std::move(posts)));
  store_->ends.push_back(size_);
  pages_ = 1;
}

PostList::PostList(std::shared_ptr<Store> store, std::size_t pages, std::size_t size)
    : store_(std::move(store)), pages_(pages), size_(size) {}

const CommunityPost& PostList::operator[](std::size_t index) const {
  if (index >= size_) throw std::out_of_range("PostList index");
  const auto endsEnd = store_->ends.begin() + static_cast<std::ptrdiff_t>(pages_);
  const auto at = std::upper_bound(store_->ends.begin(), endsEnd, index);
  const std::size_t page = static_cast<std::size_t>(at - store_->ends.begin());
  const std::size_t start = page == 0 ? 0 : store_->ends[page - 1];
  return (*store_->pages[page])[index - start];
}

PostList PostList::appended(std::vector<CommunityPost> page) const {
  if (page.empty()) return *this;
  const std::size_t size = size_ + page.size();
  auto shared = std::make_shared<const std::vector<CommunityPost>>(std::move(page));
  // The newest version grows the shared store; an older one starts a store of its own.
  std::shared_ptr<Store> store = store_;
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

PostList PostList::without(std::int64_t postId) const {
  std::vector<CommunityPost> kept;
  kept.reserve(size_);
  for (const CommunityPost& post : *this) {
    if (post.id() != postId) kept.push_back(post);
  }
  return PostList(std::move(kept));
}

}  // namespace community
