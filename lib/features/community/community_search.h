// The results of one community search: the boards and the posts that match a keyword, the
// posts 10 a page through the community pager. A new search starts again at page 1,
// cancels the request of the last one ("新搜索取消旧请求") and drops every older answer; a
// page that fails or is refused is asked again at the next end of the list; an answer
// with another code shows its msg. dispose() cancels the running request ("页面销毁").
// Main loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace community {

inline constexpr int kCommunitySearchPageSize = 10;
inline constexpr char kNewSearchCancelReason[] = "新搜索取消旧请求";
inline constexpr char kSearchPageClosedReason[] = "页面销毁";

class CommunitySearch : public std::enable_shared_from_this<CommunitySearch> {
 public:
  const std::vector<CommunityBoard>& boards() const { return boards_; }
  const std::vector<CommunityPost>& posts() const { return posts_; }
  // The last first page had neither boards nor posts.
  bool noResults() const { return noResults_; }
  const ListPager& pager() const { return pager_; }
  // How many times a first page replaced the rows.
  unsigned replacements() const { return replacements_; }
  // The keyword of the results shown, as typed; later pages ask for it.
  const std::string& keyword() const { return keyword_; }
  // The token of the latest request, none before the first.
  const std::optional<core::CancelToken>& latestToken() const { return token_; }

  // Page 1 for `keyword`; completes when its answer was applied or dropped.
  core::Task<void> submit(std::string keyword);
  // The next page of the shown keyword; nothing before a first page, while none is left
  // or while a request is out.
  core::Task<void> loadMore();
  void dispose();

  // After every change of the fields above.
  std::function<void()> onChange;

 private:
  static core::Task<void> run(std::weak_ptr<CommunitySearch> weak, ListPager::Ticket ticket,
                              std::string keyword);
  core::CancelToken freshToken();
  void changed();

  std::vector<CommunityBoard> boards_;
  std::vector<CommunityPost> posts_;
  bool noResults_ = false;
  unsigned replacements_ = 0;
  std::string keyword_;
  std::optional<core::CancelToken> token_;
  ListPager pager_{kCommunitySearchPageSize};
};

}  // namespace community
