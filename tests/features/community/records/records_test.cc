// The community records: tolerant reads of the service's maps, and the updates after an
// action, which leave the record they start from as it was.
#include "features/community/records.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "features/community/community_answer.h"
#include "features/community/post_list.h"

namespace {

using community::CommunityBoard;
using community::CommunityComment;
using community::CommunityPost;
using Json = nlohmann::json;

// Each value goes through both a comment and a post, so the two record types must agree on what
// counts as set: the integer 1 and the string "1". The float 1.0 and the text "yes" read as not
// liked, so a plain numeric or truthiness conversion would fail here.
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
  // A string counts only when it is a number throughout: "12篇" gives 0, not its leading 12. Empty
  // text, null and an array give 0 as well, without throwing.
  for (const Count& c : {Count{12, 12}, Count{"12", 12}, Count{"12篇", 0}, Count{"", 0},
                         Count{nullptr, 0}, Count{Json::array(), 0}}) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(CommunityBoard(Json{{"postNum", c.value}}).postNum(), c.postNum);
  }
  EXPECT_EQ(CommunityBoard(Json::object()).postNum(), 0);
}

TEST(CommunityRecordsTest, MissingOrMistypedKeysGiveDefaults) {
  // Unlike postNum above, id and likeNum do not accept digits in a string, so "9" and "3" both
  // read as 0. The sticky flag is wider than a test for 1: the value 2 sets it.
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
  // A null group becomes an empty object, so a caller can look up keys in it without testing for
  // null first.
  EXPECT_TRUE(post.group().is_object());
  EXPECT_TRUE(post.group().empty());
  EXPECT_EQ(post.groupRecordId(), 0);
  EXPECT_EQ(post.ba().id(), 0);
  EXPECT_TRUE(post.isSticky());
  // Not a map at all: an empty record.
  EXPECT_EQ(CommunityPost(Json::array({1, 2})).id(), 0);
  EXPECT_EQ(CommunityPost(Json(nullptr)).map(), Json::object());

  const CommunityPost titled(Json{{"title", "第一行\n第二行\r\n第三行"}});
  // Each \r and each \n turns into a space of its own, so a lone \n leaves one space and \r\n
  // leaves two.
  EXPECT_EQ(titled.oneLineTitle(), "第一行 第二行  第三行");
  const CommunityComment comment(
      Json{{"replies", Json::array({Json{{"id", 2}}, "bad", Json{{"id", 3}}})}});
  // The string between the two maps is dropped, so a position in replies() is not always the
  // position in the served array: index 1 here is the third element, id 3.
  ASSERT_EQ(comment.replies().size(), 2u);
  EXPECT_EQ(comment.replies()[1].id(), 3);
  EXPECT_TRUE(CommunityComment(Json{{"replies", "none"}}).replies().empty());
}

TEST(CommunityRecordsTest, UpdatesGiveNewRecordsAndKeepTheOld) {
  // The like flag decides the direction of the count: a liked post goes from 5 to 4 when toggled.
  // The flag starts as the string "1", so the toggle has to use the tolerant read and not compare
  // with a number.
  const CommunityPost liked(Json{{"id", 1}, {"isLiked", "1"}, {"likeNum", 5}});
  const CommunityPost unliked = liked.withLikeToggled();
  EXPECT_FALSE(unliked.isLiked());
  EXPECT_EQ(unliked.likeNum(), 4);
  EXPECT_EQ(unliked.id(), 1);
  EXPECT_TRUE(liked.isLiked());
  EXPECT_EQ(liked.likeNum(), 5);
  // The second toggle starts from the record the first one wrote, so it also shows that the
  // written flag reads back correctly: 4 becomes 5 again.
  const CommunityPost again = unliked.withLikeToggled();
  EXPECT_TRUE(again.isLiked());
  EXPECT_EQ(again.likeNum(), 5);

  // A missing flag counts as not collected, so the first toggle sets it and raises 2 to 3.
  const CommunityPost collected = CommunityPost(Json{{"collectNum", 2}}).withCollectToggled();
  EXPECT_TRUE(collected.isCollected());
  EXPECT_EQ(collected.collectNum(), 3);
  EXPECT_EQ(collected.withCollectToggled().collectNum(), 2);
  // A reward is added to the amount already there, 3 + 5 = 8, and sets the reward flag along with
  // it.
  const CommunityPost rewarded = CommunityPost(Json{{"amountNum", 3}}).withReward(5);
  EXPECT_TRUE(rewarded.isReward());
  EXPECT_EQ(rewarded.amountNum(), 8);

  const CommunityComment comment(Json{{"isLiked", 0}, {"likeNum", 0}, {"repliesNum", 1}});
  EXPECT_EQ(comment.withLikeToggled().likeNum(), 1);
  EXPECT_TRUE(comment.withLikeToggled().isLiked());
  EXPECT_EQ(comment.withReplyAdded().repliesNum(), 2);
  // This comment has no amountNum, so the sum starts from 0.
  EXPECT_EQ(comment.withReward(2).amountNum(), 2);
  EXPECT_EQ(comment.repliesNum(), 1);
}

// Counts at the ends of the range stay there after an action instead of wrapping around.
TEST(CommunityRecordsTest, UpdatesAtTheEndsOfTheRangeStayThere) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(CommunityPost(Json{{"likeNum", kMax}}).withLikeToggled().likeNum(), kMax);
  // The lower end needs a post that is already liked, because only then does the toggle take one
  // away.
  EXPECT_EQ(CommunityPost(Json{{"isLiked", 1}, {"likeNum", kMin}}).withLikeToggled().likeNum(),
            kMin);
  EXPECT_EQ(CommunityPost(Json{{"collectNum", kMax}}).withCollectToggled().collectNum(), kMax);
  // One step below the limit, only 1 of the 5 fits. The result must be kMax itself, so an addition
  // that is simply refused when it would overflow does not pass.
  EXPECT_EQ(CommunityPost(Json{{"amountNum", kMax - 1}}).withReward(5).amountNum(), kMax);
  EXPECT_EQ(CommunityComment(Json{{"likeNum", kMax}}).withLikeToggled().likeNum(), kMax);
  EXPECT_EQ(CommunityComment(Json{{"amountNum", kMax}}).withReward(1).amountNum(), kMax);
  EXPECT_EQ(CommunityComment(Json{{"repliesNum", kMax}}).withReplyAdded().repliesNum(), kMax);
}

// Only the number 1 is success: a code that only wraps to 1 in an int is not.
TEST(CommunityAnswerTest, OnlyCodeOneIsSuccess) {
  // 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32, so both turn into 1 when cut to 32 bits.
  // 18446744073709551615 is 2^64 - 1, which does not fit a signed 64-bit integer. The string "1",
  // the float 1.0 and a body that is not an object fail on their type.
  struct Case {
    const char* body;
    bool ok;
  } cases[] = {
      {R"({"code":1,"msg":"成功"})", true},
      {R"({"code":4294967297})", false},
      {R"({"code":-4294967295})", false},
      {R"({"code":18446744073709551615})", false},
      {R"({"code":"1"})", false},
      {R"({"code":1.0})", false},
      {R"([1])", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(community::decodeCommunityAnswer(c.body).ok(), c.ok) << c.body;
}

// Equal addresses show that copying a post does not copy the JSON behind it. Because of this
// sharing, an update such as withLikeToggled has to write to a map of its own, or every copy would
// change with it.
TEST(CommunityRecordsTest, CopiesShareTheDecodedMap) {
  const CommunityPost post(Json{{"id", 1}, {"content", std::string(1000, 'x')}});
  const CommunityPost copy = post;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(&post.map(), &copy.map());
}

}  // namespace

namespace {

using community::BoardPostSummary;
using community::PostList;

// Makes summaries with consecutive ids: postsFrom(4, 2) gives 4 and 5. The posts carry no other
// key, so the remaining fields hold their defaults.
std::vector<BoardPostSummary> postsFrom(std::int64_t first, int count) {
  std::vector<BoardPostSummary> out;
  for (int i = 0; i < count; ++i) out.emplace_back(CommunityPost(Json{{"id", first + i}}));
  return out;
}

// Walks the list with its iterators, so comparing the result checks order and length across the
// borders between appended pages.
std::vector<std::int64_t> idsOf(const PostList& list) {
  std::vector<std::int64_t> out;
  for (const BoardPostSummary& p : list) out.push_back(p.id());
  return out;
}

TEST(PostListTest, ASummaryKeepsWhatTheRowReadsWithTheLenientReads) {
  const BoardPostSummary full(
      CommunityPost(Json{{"id", 7},
                         {"title", "标题"},
                         {"content", "第一行\r\n第二行"},
                         {"contentType", 1},
                         {"senderAvatar", "https://cdn.test/a.png"},
                         {"senderNickname", "周子航"},
                         {"isVip", "1"},
                         {"isSticky", 2},
                         {"commentNum", 9},
                         {"likeNum", 4},
                         {"group", {{"id", 5}, {"groupId", "200001"}, {"name", "产品讨论组"}}}}));
  EXPECT_EQ(full.id(), 7);
  EXPECT_EQ(full.title(), "标题");
  // The summary holds the finished preview instead of the raw content, here with \r\n taken out.
  EXPECT_EQ(full.preview(), "第一行第二行");
  EXPECT_EQ(full.senderAvatar(), "https://cdn.test/a.png");
  EXPECT_EQ(full.senderNickname(), "周子航");
  EXPECT_TRUE(full.isVip());
  EXPECT_TRUE(full.isSticky());
  EXPECT_EQ(full.commentNum(), 9);
  EXPECT_EQ(full.likeNum(), 4);
  // The group map carries two ids that must not be mixed up: the number 5 is the record id, the
  // string "200001" the group id.
  EXPECT_EQ(full.groupRecordId(), 5);
  EXPECT_EQ(full.groupId(), "200001");
  EXPECT_EQ(full.groupName(), "产品讨论组");
  // Rich text shows no preview; a null group, wrong types and missing keys read as none.
  const BoardPostSummary rich(CommunityPost(Json{{"id", "8"},
                                                 {"content", "[{\"insert\":\"富文本\"}]"},
                                                 {"contentType", 3},
                                                 {"isVip", 2},
                                                 {"title", 5},
                                                 {"group", nullptr}}));
  EXPECT_EQ(rich.id(), 0);
  // This differs from postPreviewText, which joins the inserts of a type 3 body; the summary
  // leaves them out.
  EXPECT_EQ(rich.preview(), "");
  EXPECT_EQ(rich.contentType(), 3);
  // The value 2 does not set isVip, although it sets isSticky in the summary above.
  EXPECT_FALSE(rich.isVip());
  EXPECT_FALSE(rich.isSticky());
  EXPECT_EQ(rich.title(), "");
  EXPECT_EQ(rich.groupRecordId(), 0);
  EXPECT_EQ(rich.groupName(), "");
}

// Lists behave as values: appended() and without() return a new list and leave the one they are
// called on as it was.
TEST(PostListTest, VersionsShareTheirPagesAndKeepTheirOwnLength) {
  const PostList one(postsFrom(1, 3));
  const PostList two = one.appended(postsFrom(4, 2));
  const PostList three = two.appended(postsFrom(6, 1));
  EXPECT_EQ(idsOf(one), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(idsOf(two), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(idsOf(three), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6}));
  // The same address in the first and the third version shows that the earlier posts are shared
  // and not copied on each append.
  EXPECT_EQ(&one[0], &three[0]);
  EXPECT_EQ(three.back().id(), 6);
  // Index 5 is one past the five posts of this version. The newer version sharing its pages does
  // have a sixth post, so the bounds check must go by the version's own length.
  EXPECT_THROW(two[5], std::out_of_range);
  // An older version grows on its own, without changing the newer ones.
  const PostList branch = one.appended(postsFrom(10, 1));
  // The newer versions already have post 4 in the place where this branch puts 10, so an append
  // must not write into storage that they read.
  EXPECT_EQ(idsOf(branch), (std::vector<std::int64_t>{1, 2, 3, 10}));
  EXPECT_EQ(idsOf(two), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(idsOf(three.without(4)), (std::vector<std::int64_t>{1, 2, 3, 5, 6}));
  // Removing an id that is not in the list is allowed and gives the same posts.
  EXPECT_EQ(idsOf(three.without(99)), idsOf(three));
  EXPECT_TRUE(PostList().empty());
  EXPECT_EQ(idsOf(PostList().appended({})), std::vector<std::int64_t>{});
}

}  // namespace
