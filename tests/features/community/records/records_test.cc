// The community records: tolerant reads of the service's maps, and the updates after an
// action, which leave the record they start from as it was.
#include "features/community/records.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using community::CommunityBoard;
using community::CommunityComment;
using community::CommunityPost;
using Json = nlohmann::json;

TEST(CommunityRecordsTest, FlagsAndCountsReadEitherForm) {
  struct Case {
    Json value;
    bool liked;
  };
  for (const Case& c : {Case{1, true}, Case{"1", true}, Case{0, false}, Case{"0", false},
                        Case{"yes", false}, Case{nullptr, false}, Case{1.0, false}}) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(CommunityComment(Json{{"isLiked", c.value}}).isLiked(), c.liked);
    EXPECT_EQ(CommunityPost(Json{{"isLiked", c.value}}).isLiked(), c.liked);
  }
  struct Count {
    Json value;
    std::int64_t postNum;
  };
  for (const Count& c : {Count{12, 12}, Count{"12", 12}, Count{"12篇", 0}, Count{"", 0},
                         Count{nullptr, 0}, Count{Json::array(), 0}}) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(CommunityBoard(Json{{"postNum", c.value}}).postNum(), c.postNum);
  }
  EXPECT_EQ(CommunityBoard(Json::object()).postNum(), 0);
}

TEST(CommunityRecordsTest, MissingOrMistypedKeysGiveDefaults) {
  const CommunityPost post(Json{{"id", "9"},
                                {"title", 5},
                                {"likeNum", "3"},
                                {"group", nullptr},
                                {"ba", "not a board"},
                                {"isSticky", 2}});
  EXPECT_EQ(post.id(), 0);
  EXPECT_EQ(post.title(), "");
  EXPECT_EQ(post.content(), "");
  EXPECT_EQ(post.likeNum(), 0);
  EXPECT_TRUE(post.group().is_object());
  EXPECT_TRUE(post.group().empty());
  EXPECT_EQ(post.groupRecordId(), 0);
  EXPECT_EQ(post.ba().id(), 0);
  EXPECT_TRUE(post.isSticky());
  // Not a map at all: an empty record.
  EXPECT_EQ(CommunityPost(Json::array({1, 2})).id(), 0);
  EXPECT_EQ(CommunityPost(Json(nullptr)).map(), Json::object());

  const CommunityPost titled(Json{{"title", "第一行\n第二行\r\n第三行"}});
  EXPECT_EQ(titled.oneLineTitle(), "第一行 第二行  第三行");
  const CommunityComment comment(
      Json{{"replies", Json::array({Json{{"id", 2}}, "bad", Json{{"id", 3}}})}});
  ASSERT_EQ(comment.replies().size(), 2u);
  EXPECT_EQ(comment.replies()[1].id(), 3);
  EXPECT_TRUE(CommunityComment(Json{{"replies", "none"}}).replies().empty());
}

TEST(CommunityRecordsTest, UpdatesGiveNewRecordsAndKeepTheOld) {
  const CommunityPost liked(Json{{"id", 1}, {"isLiked", "1"}, {"likeNum", 5}});
  const CommunityPost unliked = liked.withLikeToggled();
  EXPECT_FALSE(unliked.isLiked());
  EXPECT_EQ(unliked.likeNum(), 4);
  EXPECT_EQ(unliked.id(), 1);
  EXPECT_TRUE(liked.isLiked());
  EXPECT_EQ(liked.likeNum(), 5);
  const CommunityPost again = unliked.withLikeToggled();
  EXPECT_TRUE(again.isLiked());
  EXPECT_EQ(again.likeNum(), 5);

  const CommunityPost collected = CommunityPost(Json{{"collectNum", 2}}).withCollectToggled();
  EXPECT_TRUE(collected.isCollected());
  EXPECT_EQ(collected.collectNum(), 3);
  EXPECT_EQ(collected.withCollectToggled().collectNum(), 2);
  const CommunityPost rewarded = CommunityPost(Json{{"amountNum", 3}}).withReward(5);
  EXPECT_TRUE(rewarded.isReward());
  EXPECT_EQ(rewarded.amountNum(), 8);

  const CommunityComment comment(Json{{"isLiked", 0}, {"likeNum", 0}, {"repliesNum", 1}});
  EXPECT_EQ(comment.withLikeToggled().likeNum(), 1);
  EXPECT_TRUE(comment.withLikeToggled().isLiked());
  EXPECT_EQ(comment.withReplyAdded().repliesNum(), 2);
  EXPECT_EQ(comment.withReward(2).amountNum(), 2);
  EXPECT_EQ(comment.repliesNum(), 1);
}

TEST(CommunityRecordsTest, CopiesShareTheDecodedMap) {
  const CommunityPost post(Json{{"id", 1}, {"content", std::string(1000, 'x')}});
  const CommunityPost copy = post;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(&post.map(), &copy.map());
}

}  // namespace
