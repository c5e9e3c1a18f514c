// The "我的" panes' tests: the community tab's set-up with the stand-in's lists of own,
// collected and blocked, and the reward records.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "tests/features/community/tab/tab_env.h"
#include "tests/support/standin_my_lists.h"

namespace mylists {

using tabtest::Json;
using tabtest::kMe;

// An own post as my-post-list sends it.
Json myPost(std::int64_t id, const std::string& title, Json extra = Json::object());
// `count` own posts with ids from `firstId`.
Json myPosts(std::int64_t firstId, int count);
// A reward record: a post reward when `commentText` is empty, else a comment reward.
Json reward(double amount, std::int64_t postId, const std::string& commentText = "");

class MyListsTest : public tabtest::TabTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the loop until `done`, then lets the page lay out.
  void waitFor(const std::function<bool()>& done);
  std::vector<int> pagesAsked(const std::string& path) const;

  std::unique_ptr<standin::MyListsStandin> mine_;
};

}  // namespace mylists
