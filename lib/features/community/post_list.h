// PostList: an immutable list of posts that grows by pages without copying what it holds.
// Versions share their pages: appending a page to the newest version adds it to the shared
// store in place (older versions keep seeing only their own pages), so a page appended to a
// list of 10,000 posts costs the page alone. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "features/community/records.h"

namespace community {

class PostList {
 public:
  PostList();
  explicit PostList(std::vector<CommunityPost> posts);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const CommunityPost& operator[](std::size_t index) const;
  const CommunityPost& front() const { return (*this)[0]; }
  const CommunityPost& back() const { return (*this)[size_ - 1]; }

  // This list followed by `page`.
  PostList appended(std::vector<CommunityPost> page) const;
  // This list without the posts of that id.
  PostList without(std::int64_t postId) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CommunityPost;
    using difference_type = std::ptrdiff_t;
    using pointer = const CommunityPost*;
    using reference = const CommunityPost&;
    const_iterator(const PostList* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

   private:
    const PostList* list_;
    std::size_t index_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  struct Store {
    std::vector<std::shared_ptr<const std::vector<CommunityPost>>> pages;
    std::vector<std::size_t> ends;  // cumulative sizes, one per page
  };
  PostList(std::shared_ptr<Store> store, std::size_t pages, std::size_t size);

  std::shared_ptr<Store> store_;
  std::size_t pages_ = 0;  // how many of the store's pages this version holds
  std::size_t size_ = 0;
};

}  // namespace community
