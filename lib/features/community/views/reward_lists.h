// The reward record lists of the coin records page: PostRewardList ("文章打赏") and
// CommentRewardList ("评论打赏"), 20 a page, the next page from the footer. A row shows the
// sender, the post's title or the comment's text, the time and the amount; a click opens the
// post, and in the dialog (mode 1) also closes the dialog. A comment's text shrinks from 14
// to 12 to fit two lines, and past that is cut with "展开"; the expanded rows are kept by
// position, so they stay expanded through a reload. Main loop only.
#pragma once

#include <set>

#include "ui/lists/paged_list_view.h"

namespace core {
class Container;
}

namespace community {

inline constexpr int kRewardTextWidth = 380;
inline constexpr int kRewardCollapsedLines = 2;
inline constexpr int kRewardExpandedLines = 99;

class PostRewardList : public ui::TapToLoadListState {
 public:
  PostRewardList(core::Container& container, int mode);
  int mode() const { return mode_; }

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override;

 private:
  core::Container& container_;
  int mode_;
};

class CommentRewardList : public ui::TapToLoadListState {
 public:
  CommentRewardList(core::Container& container, int mode);
  int mode() const { return mode_; }
  const std::set<int>& expanded() const { return expanded_; }
  void setExpanded(int index, bool expanded);

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override;

 private:
  core::Container& container_;
  int mode_;
  std::set<int> expanded_;
};

}  // namespace community
