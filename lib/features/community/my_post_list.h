// The user's own posts and drafts (kind "mine") or collected posts ("collect"), 10 a page,
// for MyPostListPage. Each row keeps the post and its one-line preview, made once when its
// page arrives. Paging goes through ListPager: page 1 when the page opens and on a pull,
// the next page at the end of the list. A refused answer shows its msg and keeps the rows
// and the page; a failure without an answer is logged and changes nothing. An answer that
// arrives after the list is gone is dropped. Main loop only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace community {

inline constexpr int kMyPostPageSize = 10;
inline constexpr char kMyPostsKind[] = "mine";
inline constexpr char kCollectedPostsKind[] = "collect";

struct MyPostRow {
  CommunityPost post;
  std::string preview;
  bool isDraft() const { return post.intAt("isDraft") != 0; }
  bool rejected() const { return post.intAt("auditStatus") == 1; }
  // Compared as text: the service sends 1 or "1".
  bool liked() const { return post.flagAt("isLiked"); }
};

class MyPostList {
 public:
  // "collect" lists the collected posts; any other kind the user's own.
  explicit MyPostList(std::string kind);
  ~MyPostList();
  MyPostList(const MyPostList&) = delete;
  MyPostList& operator=(const MyPostList&) = delete;

  const std::string& kind() const { return kind_; }
  bool collected() const { return kind_ == kCollectedPostsKind; }
  const std::vector<MyPostRow>& rows() const { return rows_; }
  const ListPager& pager() const { return pager_; }

  // Page 1 (opening, pull to refresh); the next page (end of the list). Return at once.
  void loadFirstPage();
  void loadNextPage();
  // After every change; `replaced` when the rows were replaced rather than appended to.
  void setOnChange(std::function<void(bool replaced)> f) { onChange_ = std::move(f); }

 private:
  core::Task<void> loadMyPostPage(ListPager::Ticket ticket);
  void changed(bool replaced);

  std::string kind_;
  std::vector<MyPostRow> rows_;
  ListPager pager_{kMyPostPageSize};
  std::function<void(bool)> onChange_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace community
