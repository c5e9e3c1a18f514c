// The community's endpoint functions against the stand-in: the path, the body (key order
// and JSON types as sent) of every one, and what each failure policy makes of a refused
// connection, an HTTP error status and an answer that is not JSON.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/log/log.h"
#include "features/community/api.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_service.h"

namespace {

using community::CommunityRequestError;

// Drives one table of endpoint calls through several server behaviours and compares the outcome
// with the policy listed for each entry. With rethrow, both an error status and a refused
// connection reach the caller as CommunityRequestError. With socketEmpty, the error status still
// throws, but a refused connection gives an empty string and a log line holding the path. With
// empty, both give the empty string and the log line. The fixture supplies the service that
// records requests and the captured log these checks read.
enum class Policy { rethrow, socketEmpty, empty };

// One row of the table: a call with fixed arguments, the request it must produce and how it must
// fail. The name labels failures and is counted as a set entry, so it must be unique even where
// two rows share a path, as createPost and sendAsPost do.
struct Endpoint {
  const char* name;
  // A function rather than a ready task, because the tests run the same row repeatedly and need a
  // fresh request each time.
  std::function<core::Task<std::string>()> call;
  // Written without a leading slash; the log checks put one in front.
  const char* path;  // as the service sees it
  // Compared as text, so key order and number form count: rewardPost is called with 2 and must
  // send 2.0.
  const char* body;  // the exact text sent
  Policy policy;
};

// The table the looping tests share. A new row is picked up by them without further code, but the
// expected number of names in the first test must be raised with it. Where a function fills in
// values itself, the row pins them: getBoardPostList(7, 3) must send typ 1 and size 20 besides its
// two arguments, and sendAsPost must send its text as both title and content.
const std::vector<Endpoint>& endpoints() {
  using namespace community;
  // Built on the first call and kept, so the returned reference stays valid for the whole program.
  static const std::vector<Endpoint> all = {
      {"getBoardPostList", [] { return getBoardPostList(7, 3); }, "v1/community/posts/post-list",
       R"({"typ":1,"baId":7,"size":20,"page":3})", Policy::rethrow},
      {"getBoardInfo", [] { return getBoardInfo(7); }, "v1/community/ba/info", R"({"id":7})",
       Policy::rethrow},
      {"followBoard", [] { return followBoard(7); }, "v1/community/ba/user-follow-ba",
       R"({"baId":7,"followSource":2})", Policy::rethrow},
      {"unfollowBoard", [] { return unfollowBoard(7); }, "v1/community/ba/user-unfollow-ba",
       R"({"baId":7})", Policy::rethrow},
      {"createPost", [] { return createPost(7, "200001", "标题", "正文", 2, 0); },
       "v1/community/posts/create",
       R"({"baId":7,"groupId":"200001","title":"标题","content":"正文","contentType":2,"draftId":0})",
       Policy::rethrow},
      {"sendAsPost", [] { return sendAsPost(0, "200003", "群消息"); }, "v1/community/posts/create",
       R"({"baId":0,"groupId":"200003","title":"群消息","content":"群消息","contentType":2,"draftId":0})",
       Policy::rethrow},
      {"getBoardsByCreator", [] { return getBoardsByCreator("10001"); },
       "v1/community/ba/list-by-create", R"({"userId":"10001"})", Policy::socketEmpty},
      {"createBoard", [] { return createBoard("新板块", "https://cdn.test/a.png"); },
       "v1/community/ba/create", R"({"name":"新板块","avatar":"https://cdn.test/a.png"})",
       Policy::socketEmpty},
      {"editBoard", [] { return editBoard(7, "改名", "a.png"); }, "v1/community/ba/edit",
       R"({"baId":7,"name":"改名","avatar":"a.png"})", Policy::socketEmpty},
      {"getBoardGroups", [] { return getBoardGroups(7, 2); }, "v1/community/ba/group-list",
       R"({"baId":7,"size":10,"page":2})", Policy::rethrow},
      {"deleteBoard", [] { return deleteBoard(7); }, "v1/community/ba/delete", R"({"baId":7})",
       Policy::socketEmpty},
      {"manageBoard", [] { return manageBoard(7, 1, 2); }, "v1/community/ba/manage",
       R"({"baId":7,"visibleRange":1,"publishAuthority":2})", Policy::socketEmpty},
      {"setBoardMemberLevel", [] { return setBoardMemberLevel(7, "10002", 2); },
       "v1/community/ba/manage-setting", R"({"baId":7,"userId":"10002","userLevel":2})",
       Policy::rethrow},
      {"getBoardFollowers", [] { return getBoardFollowers(7, 1, ""); },
       "v1/community/ba/follower-list", R"({"id":7,"size":20,"page":1,"memberName":""})",
       Policy::rethrow},
      {"rewardComment", [] { return rewardComment(9, 11, "10003", 1); },
       "v1/community/comment/comment-reward",
       R"({"postId":9,"commentId":11,"recvId":"10003","amount":1.0})", Policy::rethrow},
      {"getGroupPosts", [] { return getGroupPosts("200001", 2); }, "v1/community/posts/group-posts",
       R"({"groupId":"200001","size":10,"page":2})", Policy::rethrow},
      {"getPostHistory", [] { return getPostHistory(10, 1); },
       "v1/community/posts/post-history-list", R"({"size":10,"page":1})", Policy::rethrow},
      {"getCollectedPosts", [] { return getCollectedPosts(10, 2); },
       "v1/community/posts/post-collect-list", R"({"size":10,"page":2})", Policy::rethrow},
      {"getMyPosts", [] { return getMyPosts(10, 3); }, "v1/community/posts/my-post-list",
       R"({"size":10,"page":3})", Policy::rethrow},
      {"rewardPost", [] { return rewardPost(9, "10003", 2); }, "v1/community/posts/post-reward",
       R"({"postId":9,"recvId":"10003","amount":2.0})", Policy::rethrow},
      {"createPostDraft", [] { return createPostDraft(7, "草稿", "", 1, 0); },
       "v1/community/posts/create-draft",
       R"({"baId":7,"title":"草稿","content":"","contentType":1,"draftId":0})", Policy::rethrow},
      {"cancelPostDraft", [] { return cancelPostDraft(901); }, "v1/community/posts/cancel-draft",
       R"({"draftId":901})", Policy::rethrow},
      {"editPost", [] { return editPost(9, "新标题", "新正文", 1); }, "v1/community/posts/edit",
       R"({"postId":9,"title":"新标题","content":"新正文","contentType":1})", Policy::rethrow},
      {"addComment", [] { return addComment(9, 0, "评论"); }, "v1/community/comment/comment",
       R"({"postId":9,"commentId":0,"content":"评论"})", Policy::rethrow},
      {"getComments", [] { return getComments(9, 2); }, "v1/community/comment/comment-list",
       R"({"postId":9,"size":10,"page":2})", Policy::rethrow},
      {"likeComment", [] { return likeComment(11); }, "v1/community/comment/comment-like",
       R"({"id":11})", Policy::rethrow},
      {"deleteComment", [] { return deleteComment(11); }, "v1/community/comment/delete",
       R"({"commentId":11})", Policy::rethrow},
      {"collectPost", [] { return collectPost(9); }, "v1/community/posts/post-collect",
       R"({"id":9})", Policy::rethrow},
      {"likePost", [] { return likePost(9); }, "v1/community/posts/post-like", R"({"id":9})",
       Policy::rethrow},
      {"togglePostSticky", [] { return togglePostSticky(9); }, "v1/community/posts/edit-sticky",
       R"({"postId":9})", Policy::rethrow},
      {"deletePost", [] { return deletePost(9); }, "v1/community/posts/delete", R"({"postId":9})",
       Policy::rethrow},
      {"setAuthorBlocked", [] { return setAuthorBlocked(true, "10009"); },
       "v1/community/set-black-list", R"({"isAdd":1,"authorId":"10009"})", Policy::rethrow},
      {"setAuthorBlocked off", [] { return setAuthorBlocked(false, "10009"); },
       "v1/community/set-black-list", R"({"isAdd":0,"authorId":"10009"})", Policy::rethrow},
      {"getCommentReplies", [] { return getCommentReplies(11, 1); },
       "v1/community/comment/comment-reply-list", R"({"commentId":11,"size":10,"page":1})",
       Policy::rethrow},
      {"searchCommunity", [] { return searchCommunity("摄影", 1, core::CancelToken()); },
       "v1/community/search", R"({"typ":3,"keyword":"摄影","size":10,"page":1})", Policy::rethrow},
      {"getFollowingBoards", [] { return getFollowingBoards(4, 2); },
       "v1/community/ba/following-ba-list", R"({"typ":4,"size":20,"page":2})", Policy::rethrow},
      {"movePost", [] { return movePost(8, 9); }, "v1/community/posts/post-move",
       R"({"baId":8,"id":9})", Policy::rethrow},
      {"reportCommunityContent", [] { return reportCommunityContent(2, 11, "内容", "", "广告"); },
       "v1/community/report", R"({"typ":2,"id":11,"content":"内容","url":"","reason":"广告"})",
       Policy::empty},
      {"getPostDraft", [] { return getPostDraft(7, 901); }, "v1/community/posts/get-draft",
       R"({"baId":7,"draftId":901})", Policy::rethrow},
      {"getPostGroups", [] { return getPostGroups(9); }, "v1/community/posts/post-group-list",
       R"({"id":9})", Policy::rethrow},
      {"getPostDetail", [] { return getPostDetail(9); }, "v1/community/posts/post-detail",
       R"({"id":9})", Policy::rethrow},
      {"getRewardRecords", [] { return getRewardRecords("post", 1); }, "v1/community/reward-record",
       R"({"typ":"post","size":20,"page":1})", Policy::rethrow},
      {"getCommunityBlacklist", [] { return getCommunityBlacklist(2); }, "v1/community/black-list",
       R"({"size":20,"page":2})", Policy::rethrow},
  };
  return all;
}

// Gives each test its own service and an empty log, so requests and log lines do not carry over
// from one test to the next.
class CommunityApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service has to exist before the API is set up from it on the next line.
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    // The sink receives a view, so the line is copied into a string of its own. The lambda holds
    // this fixture's address, which is why the former sink is kept and put back in TearDown.
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  // Must happen before the fixture is destroyed, or a later log line would be written through a
  // dangling pointer.
  void TearDown() override { core::setAppLogSink(previousSink_); }

  // Registers one answer for the prefix that the paths in the table share. The reply is captured
  // by value because callers pass a temporary, and each request gets a copy.
  void answerEveryPath(standin::Reply reply) {
    service_->onPrefix("POST", "v1/community/",
                       [reply](const standin::RecordedRequest&) { return reply; });
  }

  // A substring search over the captured lines, so the path may stand anywhere in a line, for
  // example inside a full URL.
  bool logged(const std::string& path) const {
    for (const auto& line : log_)
      if (line.find(path) != std::string::npos) return true;
    return false;
  }

  // Held by pointer so that a test can destroy the service midway and leave its port without a
  // listener.
  std::unique_ptr<standin::StandinService> service_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
};

// Runs the table against one fixed answer and checks both directions: the request as it was
// recorded and the text that comes back.
TEST_F(CommunityApiTest, EveryEndpointPostsItsBodyAndHandsBackTheAnswerAsIs) {
  // The answer is returned whatever its code, and is not parsed.
  const std::string refusal = standin::jsonEnvelope(nullptr, 0, "无权限");
  // An envelope that reports a refusal is used on purpose: if a function looked into the answer,
  // it could turn this into an error or strip it down, and the comparison would fail.
  answerEveryPath(standin::Reply{.body = refusal});
  std::set<std::string> names;
  for (const Endpoint& e : endpoints()) {
    SCOPED_TRACE(e.name);
    // Forgets the previous row's request, so the count of one and the index 0 below belong to this
    // row.
    service_->clearRequests();
    EXPECT_EQ(core::blockOn(e.call()), refusal);
    // An assertion that ends the test, since the next line would otherwise index an empty list.
    ASSERT_EQ(service_->requests().size(), 1u);
    const auto& sent = service_->requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, e.path);
    EXPECT_EQ(sent.body, e.body);
    // rfind with position 0 tests for a prefix, so a charset parameter after the type is accepted.
    EXPECT_EQ(sent.header("content-type").rfind("application/json", 0), 0u);
    // A repeated name collapses in the set and makes the final count fall short.
    names.insert(e.name);
  }
  // Forty-one endpoints, sendAsPost and the unblocking form besides.
  EXPECT_EQ(names.size(), 43u);
}

// Uses the same table twice, first with a server that answers 500, then with no server. The two
// halves differ for socketEmpty rows: getBoardsByCreator throws in the first and returns an empty
// string in the second.
TEST_F(CommunityApiTest, EachFailurePolicyOnAnErrorStatusAndARefusedConnection) {
  answerEveryPath(standin::Reply{.status = 500, .body = "服务器错误"});
  for (const Endpoint& e : endpoints()) {
    SCOPED_TRACE(e.name);
    // Only the empty policy swallows an error status, so socketEmpty falls into the other branch
    // together with rethrow.
    if (e.policy == Policy::empty) {
      EXPECT_EQ(core::blockOn(e.call()), "");
      EXPECT_TRUE(logged(std::string("/") + e.path));
    } else {
      // An HTTP answer with an error status is not a socket failure: it reaches the caller.
      EXPECT_THROW(core::blockOn(e.call()), CommunityRequestError);
    }
  }

  // Nothing listens on the port any more: the connection is refused.
  const int port = service_->port();
  // The port number is read before this line because the service is gone after it.
  service_.reset();
  core::Settings s = core::settings();
  s.chatApiBase = "http://127.0.0.1:" + std::to_string(port) + "/";
  core::setSettings(s);
  // The client is told to reload after the new settings are stored; in the other order it would
  // read the old base.
  core::ApiClient::instance().reloadBases();
  for (const Endpoint& e : endpoints()) {
    SCOPED_TRACE(e.name);
    // Needed because reportCommunityContent already logged its path in the first half. Without
    // clearing, that old line would satisfy the check below even if the refused connection logged
    // nothing.
    log_.clear();
    if (e.policy == Policy::rethrow) {
      EXPECT_THROW(core::blockOn(e.call()), CommunityRequestError);
      // The path is searched without the leading slash, which is the stricter form when the point
      // is that it does not appear.
      EXPECT_FALSE(logged(e.path));
    } else {
      EXPECT_EQ(core::blockOn(e.call()), "");
      EXPECT_TRUE(logged(std::string("/") + e.path));
    }
  }
}

// The policies play no part here: the answer arrives, so whatever its content type, its text must
// come back unchanged for the whole table.
TEST_F(CommunityApiTest, AnAnswerThatIsNotJsonStillReachesTheCaller) {
  answerEveryPath(standin::Reply{.contentType = "text/html", .body = "<html>维护中</html>"});
  for (const Endpoint& e : endpoints()) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(core::blockOn(e.call()), "<html>维护中</html>");
  }
}

// The status must be readable in the exception's message, not just in its type.
TEST_F(CommunityApiTest, TheWrappedErrorCarriesTheCausesText) {
  service_->on("POST", "v1/community/ba/info", [](const standin::RecordedRequest&) {
    // The body is empty so that "502" in the message cannot have come from the answer's text.
    return standin::Reply{.status = 502, .body = ""};
  });
  // A plain try block instead of EXPECT_THROW, because the message has to be inspected. FAIL
  // covers the case where nothing is thrown, and another exception type escapes and fails the
  // test.
  try {
    core::blockOn(community::getBoardInfo(1));
    FAIL() << "no failure";
  } catch (const CommunityRequestError& e) {
    EXPECT_NE(std::string(e.what()).find("502"), std::string::npos) << e.what();
  }
}

// Cancels a search while its request is under way and expects Cancelled instead of the
// CommunityRequestError that the rethrow policy gives for real failures.
TEST_F(CommunityApiTest, ACancelledSearchEndsAsCancelledNotAsAFailure) {
  service_->on("POST", "v1/community/search", [](const standin::RecordedRequest&) {
    // The five-second delay holds the answer back, so the request is still open when the token is
    // cancelled.
    return standin::Reply{.body = standin::jsonEnvelope({{"ba", {}}, {"posts", {}}}),
                          .delay = std::chrono::seconds(5)};
  });
  core::CancelToken token;
  // Launched rather than blocked on, since the test has to go on and cancel while the search runs.
  auto run = core::launch(community::searchCommunity("旧关键词", 1, token));
  // Waits until the service has seen the request; cancelling sooner could end the search before
  // anything was sent.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !service_->requestsTo("v1/community/search").empty(); }));
  token.cancel("新搜索取消旧请求");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  // The task is finished at this point, so get() hands over its outcome by throwing it.
  EXPECT_THROW(run.get(), core::Cancelled);
  // A cancelled search must leave no trace in the log either.
  EXPECT_TRUE(log_.empty());
}

// The base here ends in "api/", so "v1/community/ba/info" must arrive as
// "api/v1/community/ba/info". Joining that replaced the base's path would drop the "api" part.
TEST_F(CommunityApiTest, ABaseWithAPathKeepsIt) {
  core::Settings s = core::settings();
  s.chatApiBase = service_->baseUrl() + "api/";
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  // Registered under the full path, so the answer and the count below both depend on the prefix
  // being kept.
  service_->on("POST", "api/v1/community/ba/info", [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr)};
  });
  EXPECT_EQ(core::blockOn(community::getBoardInfo(3)), standin::jsonEnvelope(nullptr));
  EXPECT_EQ(service_->requestsTo("api/v1/community/ba/info").size(), 1u);
}

}  // namespace
