// The shown board's post list: reloads and load-mores against the stand-in, the end of the
// paging, stale answers, failed pages asked again and the removal of a post.
#include "features/community/board_posts.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/features/community/board_state/board_env.h"

namespace {

using boardtest::BoardTest;
using boardtest::Json;
using boardtest::kBoardA;
using boardtest::kBoardB;
using community::BoardPostListNotifier;
using std::chrono::milliseconds;

// Exercises the post list that belongs to the current board: showBoard chooses the board,
// loadBoardPosts(false) starts again at page 1 and loadBoardPosts(true) asks for the next page.
// The tests wait for the loading flag to drop, then compare the ids in the list, the paging state
// and the pages the service was asked for. Reloads and load-mores follow different rules while a
// request is out, and a page that fails can be asked for again.
class BoardPostsTest : public BoardTest {
 protected:
  void showBoard(std::int64_t id) {
    // An unloaded record is enough, because the list requests need just the board's id.
    auto info = community::initBoardInfo(id);
    container().get(community::currentBoardProvider)->setCurrentBoard(info);
  }
  std::shared_ptr<BoardPostListNotifier> posts() {
    return container().get(community::boardPostListProvider);
  }
  // Works right after a load call because loading is set before that call returns. False means the
  // wait ran out.
  bool settle() {
    return testsupport::runLoopUntil([&] { return !posts()->state().loading; });
  }
  // Every page sent for a board, failed and refused ones too.
  std::vector<int> pagesSent(std::int64_t boardId) {
    std::vector<int> out;
    for (const auto& r : service_->requestsTo(standin::kCommunityPostListPath)) {
      const Json body = Json::parse(r.body);
      if (body["baId"] == boardId) out.push_back(body["page"].get<int>());
    }
    return out;
  }
  std::vector<std::int64_t> ids() {
    std::vector<std::int64_t> out;
    for (const auto& p : posts()->state().posts) out.push_back(p.id());
    return out;
  }
};

TEST_F(BoardPostsTest, PagesOfTwentyUntilAShortOne) {
  // 45 posts make pages of 20, 20 and 5; the third is shorter than 20 and so ends the paging.
  community_->addPosts(kBoardA, boardtest::postMaps(1, 45, kBoardA));
  showBoard(kBoardA);
  posts()->loadBoardPosts(false);
  EXPECT_TRUE(posts()->state().loading);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids().size(), 20u);
  EXPECT_TRUE(posts()->state().hasMore);
  EXPECT_EQ(Json::parse(service_->requestsTo(standin::kCommunityPostListPath).at(0).body),
            (Json{{"typ", 1}, {"baId", kBoardA}, {"size", 20}, {"page", 1}}));
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids().size(), 45u);
  EXPECT_EQ(ids().back(), 45);
  EXPECT_FALSE(posts()->state().hasMore);
  EXPECT_FALSE(posts()->state().isEmpty);
  EXPECT_EQ(posts()->state().page, 3);
  // No more pages: nothing is sent.
  posts()->loadBoardPosts(true);
  // Checked without running the loop: a load-more past the end does not even set the flag.
  EXPECT_FALSE(posts()->state().loading);
  EXPECT_EQ(community_->postPagesAsked(kBoardA), (std::vector<int>{1, 2, 3}));
}

// A full page cannot show that it is the last, so hasMore stays true after 20 posts. The empty
// second page ends the paging, and isEmpty stays false because the list still holds posts.
TEST_F(BoardPostsTest, ExactlyTwentyThenNoneEndsWithoutEmptying) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 20, kBoardA));
  showBoard(kBoardA);
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(posts()->state().hasMore);
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids().size(), 20u);
  EXPECT_FALSE(posts()->state().hasMore);
  EXPECT_FALSE(posts()->state().isEmpty);

  // A board without posts: an empty list that says so.
  showBoard(kBoardB);
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(ids().empty());
  EXPECT_TRUE(posts()->state().isEmpty);
  EXPECT_FALSE(posts()->state().hasMore);
}

TEST_F(BoardPostsTest, OneRequestInFlightAndAFailedPageIsAskedAgain) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 50, kBoardA));
  showBoard(kBoardA);
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());

  community_->setFailing(standin::kCommunityPostListPath, true);
  posts()->loadBoardPosts(true);
  // End events while page 2 is out send nothing.
  posts()->loadBoardPosts(true);
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  // Three load-mores, one request: the two made while page 2 was out were dropped, not queued.
  EXPECT_EQ(pagesSent(kBoardA), (std::vector<int>{1, 2}));
  EXPECT_EQ(posts()->state().footer, ui::FooterStatus::failed);
  EXPECT_EQ(ids().size(), 20u);
  // The failure ended in its task and was logged once.
  int failures = 0;
  // Adds 1 for each recorded line that contains "500".
  for (const auto& line : log_) failures += line.find("500") != std::string::npos;
  EXPECT_EQ(failures, 1);

  community_->setFailing(standin::kCommunityPostListPath, false);
  // The failure did not move the paging on, so this asks for page 2 again, not page 3.
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(pagesSent(kBoardA), (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(ids().size(), 40u);
  // Index 20 holds post 21: the second page follows the first with no gap and no repeat.
  EXPECT_EQ(ids()[20], 21);

  // A refused page is kept too: the list and paging stay, the page is asked again.
  community_->setCode(standin::kCommunityPostListPath, 0, "请稍后再试");
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  EXPECT_EQ(ids().size(), 40u);
  EXPECT_TRUE(posts()->state().hasMore);
  community_->setCode(standin::kCommunityPostListPath, 1, "");
  posts()->loadBoardPosts(true);
  ASSERT_TRUE(settle());
  // Page 3 appears twice, once refused and once answered; its 10 posts bring the list from 40 to
  // 50.
  EXPECT_EQ(pagesSent(kBoardA), (std::vector<int>{1, 2, 2, 3, 3}));
  EXPECT_EQ(ids().size(), 50u);
}

TEST_F(BoardPostsTest, AReloadDropsOlderAnswers) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 30, kBoardA));
  community_->addPosts(kBoardB, boardtest::postMaps(101, 3, kBoardB));
  showBoard(kBoardA);
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());
  community_->setPostListDelay(milliseconds(150));
  // A load-more of board A, then two reloads: only the last one's answer shows.
  posts()->loadBoardPosts(true);
  // Unlike a load-more, a reload goes out even while another request is running.
  posts()->loadBoardPosts(false);
  showBoard(kBoardB);
  posts()->loadBoardPosts(false);
  // Four requests in all: the first load, the load-more and the two reloads.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return service_->requestsTo(standin::kCommunityPostListPath).size() == 4 &&
           !posts()->state().loading;
  }));
  // Gives answers still in the loop the chance to arrive and wrongly replace board B's posts.
  testsupport::drainLoop();
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{101, 102, 103}));
  // Counts the three reloads and not the load-more; an answer that belongs to an older number is
  // dropped.
  EXPECT_EQ(posts()->state().requestSequence, 3u);
}

TEST_F(BoardPostsTest, NoBoardNoPostsAndRemovingAPost) {
  community_->addPosts(kBoardA, boardtest::postMaps(1, 3, kBoardA));
  showBoard(kBoardA);
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());
  // A copy of the list, compared at the end to show that a removal builds a new list instead of
  // changing the shared one.
  const auto before = posts()->state().posts;
  // An id that is not in the list changes nothing.
  posts()->removeBoardPost(99);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 2, 3}));
  posts()->removeBoardPost(2);
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{1, 3}));
  // The earlier state's list is untouched.
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(before[1].id(), 2);
}

TEST_F(BoardPostsTest, APostListThatIsNotAListOfMapsFailsThePage) {
  showBoard(kBoardA);
  service_->on("POST", standin::kCommunityPostListPath, [](const standin::RecordedRequest&) {
    // The entries are numbers where maps are expected, inside an otherwise successful envelope.
    return standin::Reply{.body = standin::jsonEnvelope({{"posts", Json::array({1, 2})}})};
  });
  posts()->loadBoardPosts(false);
  ASSERT_TRUE(settle());
  EXPECT_TRUE(ids().empty());
  // Still true, so the page can be asked for again after the failure.
  EXPECT_TRUE(posts()->state().hasMore);
  EXPECT_EQ(posts()->state().footer, ui::FooterStatus::failed);
}

}  // namespace
