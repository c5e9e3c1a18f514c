// PostList: an immutable list of a board's posts that grows by pages without copying what it
// holds. Versions share their pages: appending a page to the newest version adds it to the
// shared store in place (older versions keep seeing only their own pages), so a page appended
// to a list of 10,000 posts costs the page alone. Each post is kept as the few fields its row
// reads, not as its decoded map: a map costs some 2.4 KB, several times these. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "features/community/records.h"

namespace community {

// What a board list row shows of a post, read once from the listed map with the record's
// lenient reads. Opening the post asks for it again by id.
class BoardPostSummary {
 public:
  BoardPostSummary() = default;
  explicit BoardPostSummary(const CommunityPost& post);

  std::int64_t id() const { return id_; }
  const std::string& title() const { return title_; }
  // Nothing for rich text, else the content without its line breaks.
  const std::string& preview() const { return preview_; }
  std::int64_t contentType() const { return contentType_; }
  const std::string& senderAvatar() const { return senderAvatar_; }
  const std::string& senderNickname() const { return senderNickname_; }
  bool isVip() const { return isVip_; }
  bool isSticky() const { return isSticky_; }
  std::int64_t commentNum() const { return commentNum_; }
  std::int64_t likeNum() const { return likeNum_; }
  // The source group's `id` (0: none), `groupId` and `name`.
  std::int64_t groupRecordId() const { return groupRecordId_; }
  const std::string& groupId() const { return groupId_; }
  const std::string& groupName() const { return groupName_; }

 private:
  std::int64_t id_ = 0;
  std::int64_t contentType_ = 0;
  std::int64_t commentNum_ = 0;
  std::int64_t likeNum_ = 0;
  std::int64_t groupRecordId_ = 0;
  std::string title_;
  std::string preview_;
  std::string senderAvatar_;
  std::string senderNickname_;
  std::string groupId_;
  std::string groupName_;
  bool isVip_ = false;
  bool isSticky_ = false;
};

// The summaries of a decoded page, in order.
std::vector<BoardPostSummary> summarizeBoardPosts(const std::vector<CommunityPost>& posts);

class PostList {
 public:
  PostList();
  explicit PostList(std::vector<BoardPostSummary> posts);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const BoardPostSummary& operator[](std::size_t index) const;
  const BoardPostSummary& front() const { return (*this)[0]; }
  const BoardPostSummary& back() const { return (*this)[size_ - 1]; }

  // This list followed by `page`.
  PostList appended(std::vector<BoardPostSummary> page) const;
  // This list without the posts of that id.
  PostList without(std::int64_t postId) const;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BoardPostSummary;
    using difference_type = std::ptrdiff_t;
    using pointer = const BoardPostSummary*;
    using reference = const BoardPostSummary&;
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
    std::vector<std::shared_ptr<const std::vector<BoardPostSummary>>> pages;
    std::vector<std::size_t> ends;  // cumulative sizes, one per page
  };
  PostList(std::shared_ptr<Store> store, std::size_t pages, std::size_t size);

  std::shared_ptr<Store> store_;
  std::size_t pages_ = 0;  // how many of the store's pages this version holds
  std::size_t size_ = 0;
};

}  // namespace community
