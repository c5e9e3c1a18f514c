#include "tests/features/community/my_lists/my_lists_env.h"

#include "tests/support/loop.h"

namespace mylists {

Json myPost(std::int64_t id, const std::string& title, Json extra) {
  Json post = {{"id", id},
               {"title", title},
               {"content", "正文 " + std::to_string(id)},
               {"contentType", 1},
               {"senderId", kMe},
               {"senderNickname", "演示用户"},
               {"createTime", 1765000000},
               {"isLiked", "0"},
               {"likeNum", 3},
               {"commentNum", 5},
               {"group", {{"id", 0}}}};
  // update replaces whole top-level values: a "group" in `extra` takes the place of {"id": 0}
  // instead of being merged into it.
  post.update(extra);
  return post;
}

Json myPosts(std::int64_t firstId, int count) {
  Json out = Json::array();
  for (int i = 0; i < count; ++i) out.push_back(myPost(firstId + i, "文章 " + std::to_string(firstId + i)));
  return out;
}

Json reward(double amount, std::int64_t postId, const std::string& commentText) {
  Json r = {{"sender", {{"avatar_url", ""}, {"nickname", "林晓雨"}}},
            {"createTime", 1765000000},
            {"recvAmount", amount}};
  // A record carries either "post" or "comment", never both; a comment reward names its post by id
  // alone, without a title.
  if (commentText.empty()) {
    r["post"] = {{"id", postId}, {"title", "文章 " + std::to_string(postId)}};
  } else {
    r["comment"] = {{"content", commentText}, {"postId", postId}};
  }
  return r;
}

void MyListsTest::SetUp() {
  TabTest::SetUp();
  if (IsSkipped()) return;
  mine_ = std::make_unique<standin::MyListsStandin>(*service_, *community_);
}

void MyListsTest::TearDown() {
  TabTest::TearDown();
  mine_.reset();
}

void MyListsTest::waitFor(const std::function<bool()>& done) {
  // If `done` does not come true in time, the failure ends this helper but not the calling test.
  ASSERT_TRUE(testsupport::runLoopUntil(done));
  settle();
}

std::vector<int> MyListsTest::pagesAsked(const std::string& path) const {
  std::vector<int> out;
  // A request without a page is listed as 0, so it shows up as a mismatch instead of throwing.
  for (const Json& body : bodiesOf(path)) out.push_back(body.value("page", 0));
  return out;
}

}  // namespace mylists
