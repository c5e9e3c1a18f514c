// The community posts published from one chat group, 10 a page through the community
// pager, for the chat page's drawer. A refused page shows its msg and a failed one is
// logged; either is asked again at the next end. An empty group id is sent as it is.
// An answer after the list went away is dropped. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/community/list_pager.h"
#include "features/community/records.h"

namespace community {

inline constexpr int kGroupPostsPageSize = 10;

class GroupPostsList : public std::enable_shared_from_this<GroupPostsList> {
 public:
  explicit GroupPostsList(std::string groupId);

  const std::string& groupId() const { return groupId_; }
  const std::vector<CommunityPost>& posts() const { return posts_; }
  const ListPager& pager() const { return pager_; }
  // How many times a first page replaced the rows.
  unsigned replacements() const { return replacements_; }

  // The next page, unless none is left or a request is out; completes when its answer was
  // applied or dropped.
  core::Task<void> loadGroupPosts();
  // Page 1 again, replacing the rows once it answers; completes then.
  core::Task<void> refreshGroupPosts();

  // After every change of the fields above.
  std::function<void()> onChange;

 private:
  static core::Task<void> load(std::weak_ptr<GroupPostsList> weak, std::string groupId,
                               ListPager::Ticket ticket);
  void changed();

  std::string groupId_;
  std::vector<CommunityPost> posts_;
  unsigned replacements_ = 0;
  ListPager pager_{kGroupPostsPageSize};
};

}  // namespace community
