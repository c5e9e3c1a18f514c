/*
 * Turns typed calls into JSON POST requests for the community endpoints and hands back the answer
 * text. Each public function fills an ordered body and passes it on, mostly through
 * communityRethrowing or communitySocketQuiet, which fix the failure policy. They all end in
 * communityPost, which awaits the client and decides whether a failure is raised or becomes "", so
 * a change there reaches every endpoint. followingBoardsPage goes one step further and decodes the
 * answer of getFollowingBoards. No state is kept between calls.
 */
#include "features/community/api.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "features/community/community_answer.h"

namespace community {

namespace {

using CommunityBody = nlohmann::ordered_json;

// Chosen per endpoint and consulted only when a request has thrown something other than a
// cancellation; an answer that arrives is returned the same way under all three.
enum class CommunityFailurePolicy { rethrow, socketToEmpty, empty };

// Page sizes the service expects per endpoint.
constexpr int kApiBoardPostPageSize = 20;
constexpr int kApiFollowerPageSize = 20;
constexpr int kApiBoardListPageSize = 20;
// Serves both the reward records and the blacklist.
constexpr int kApiRecordPageSize = 20;
// Shared by the groups of a board and the posts of a group, so a change moves both lists.
constexpr int kApiGroupPageSize = 10;
// Shared by the comments of a post and the replies to a comment.
constexpr int kApiCommentPageSize = 10;
constexpr int kApiSearchPageSize = 10;
// This typ and the search one below are fixed: callers of getBoardPostList and searchCommunity
// cannot pass another.
constexpr int kApiBoardPostListTyp = 1;
constexpr int kApiSearchTyp = 3;
// Where a follow came from: the board page.
constexpr int kApiFollowSourceBoardPage = 2;

// True when no HTTP answer arrived at all: what the socket policy turns into "".
bool communityNoAnswer(std::exception_ptr error) {
  // An exception_ptr can be inspected only by throwing it again. It must not be null, which holds
  // because communityPost fills it in its catch-all before asking.
  try {
    std::rethrow_exception(error);
  } catch (const core::ApiError& e) {
    // Unknown counts as no answer along with Connection. Any other ApiError kind, and any
    // exception of another type, gives false and is therefore raised under socketToEmpty.
    return e.kind() == core::ApiError::Kind::Connection ||
           e.kind() == core::ApiError::Kind::Unknown;
  } catch (...) {
    return false;
  }
}

void logCommunityFailure(const std::string& path, std::exception_ptr error) {
  core::appLog("社区请求失败 " + path + ": " + core::describeError(error));
}

// Path and body are taken by value so that the coroutine owns them while it is suspended; path is
// read again after the await, for the log. One request is made, with no second attempt.
core::Task<std::string> communityPost(std::string path, CommunityBody body,
                                      CommunityFailurePolicy policy,
                                      core::CancelToken cancel = core::CancelToken::none()) {
  std::exception_ptr failure;
  try {
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body), cancel);
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const core::Cancelled&) {
    // This handler has to come before the catch-all. Otherwise a cancelled search would reach its
    // caller as a CommunityRequestError, and a quiet policy would turn a cancellation into "".
    throw;
  } catch (...) {
    // Only stored here; the policy and the kind of failure are weighed together below.
    failure = std::current_exception();
  }
  // With a lost connection, createBoard (socketToEmpty) gives "" while getBoardInfo (rethrow)
  // fails. The kind of failure matters to socketToEmpty alone.
  const bool quiet =
      policy == CommunityFailurePolicy::empty ||
      (policy == CommunityFailurePolicy::socketToEmpty && communityNoAnswer(failure));
  if (quiet) {
    // The log keeps the reason, since the "" handed to the caller carries none.
    logCommunityFailure(path, failure);
    co_return std::string();
  }
  // Only the description survives the wrapping, so callers can show it but can no longer read the
  // ApiError kind. Nothing is logged on this path; that is left to the caller.
  throw CommunityRequestError(core::describeError(failure));
}

// Not a coroutine itself: it hands on the task of communityPost. The path becomes a std::string at
// the call, so the task does not hold on to the pointer.
core::Task<std::string> communityRethrowing(const char* path, CommunityBody body) {
  return communityPost(path, std::move(body), CommunityFailurePolicy::rethrow);
}

// Callers have to expect "" as well as an exception, because only a missing answer is quiet here.
core::Task<std::string> communitySocketQuiet(const char* path, CommunityBody body) {
  return communityPost(path, std::move(body), CommunityFailurePolicy::socketToEmpty);
}

// ordered_json keeps insertion order, so the order of the assignments here is the order of the
// keys sent.
CommunityBody communityPageBody(int size, int page) {
  CommunityBody body;
  body["size"] = size;
  body["page"] = page;
  return body;
}

// Puts the id first; callers append their other fields after it. The key is an argument because
// endpoints name the same id differently: a post is "id" in getPostDetail but "postId" in
// deletePost.
CommunityBody communityIdBody(const char* key, std::int64_t id) {
  CommunityBody body;
  body[key] = id;
  return body;
}

}  // namespace

core::Task<std::string> getBoardInfo(std::int64_t boardId) {
  return communityRethrowing("/v1/community/ba/info", communityIdBody("id", boardId));
}

core::Task<std::string> followBoard(std::int64_t baId) {
  CommunityBody body = communityIdBody("baId", baId);
  // Sent with every follow, whichever screen makes the call.
  body["followSource"] = kApiFollowSourceBoardPage;
  return communityRethrowing("/v1/community/ba/user-follow-ba", std::move(body));
}

core::Task<std::string> unfollowBoard(std::int64_t baId) {
  return communityRethrowing("/v1/community/ba/user-unfollow-ba", communityIdBody("baId", baId));
}

// An unreachable server gives "" here, so an empty text does not mean that the user has created no
// boards.
core::Task<std::string> getBoardsByCreator(std::string userId) {
  CommunityBody body;
  body["userId"] = std::move(userId);
  return communitySocketQuiet("/v1/community/ba/list-by-create", std::move(body));
}

core::Task<std::string> createBoard(std::string name, std::string avatar) {
  CommunityBody body;
  body["name"] = std::move(name);
  body["avatar"] = std::move(avatar);
  return communitySocketQuiet("/v1/community/ba/create", std::move(body));
}

// Both name and avatar are sent on each edit, even when only one has changed.
core::Task<std::string> editBoard(std::int64_t baId, std::string name, std::string avatar) {
  CommunityBody body = communityIdBody("baId", baId);
  body["name"] = std::move(name);
  body["avatar"] = std::move(avatar);
  return communitySocketQuiet("/v1/community/ba/edit", std::move(body));
}

core::Task<std::string> deleteBoard(std::int64_t baId) {
  return communitySocketQuiet("/v1/community/ba/delete", communityIdBody("baId", baId));
}

// Both settings travel together, so a caller changing one also has to supply the value of the
// other. publishAuthorityOf turns an option key into the code for the last argument.
core::Task<std::string> manageBoard(std::int64_t baId, int visibleRange, int publishAuthority) {
  CommunityBody body = communityIdBody("baId", baId);
  body["visibleRange"] = visibleRange;
  body["publishAuthority"] = publishAuthority;
  return communitySocketQuiet("/v1/community/ba/manage", std::move(body));
}

// Unlike manageBoard, this raises when the server cannot be reached.
core::Task<std::string> setBoardMemberLevel(std::int64_t baId, std::string userId, int userLevel) {
  CommunityBody body = communityIdBody("baId", baId);
  body["userId"] = std::move(userId);
  body["userLevel"] = userLevel;
  return communityRethrowing("/v1/community/ba/manage-setting", std::move(body));
}

core::Task<std::string> getBoardFollowers(std::int64_t boardId, int page, std::string memberName) {
  CommunityBody body = communityIdBody("id", boardId);
  body["size"] = kApiFollowerPageSize;
  body["page"] = page;
  // The key is sent even when the search text is empty.
  body["memberName"] = std::move(memberName);
  return communityRethrowing("/v1/community/ba/follower-list", std::move(body));
}

core::Task<std::string> getBoardGroups(std::int64_t baId, int page) {
  CommunityBody body = communityIdBody("baId", baId);
  body["size"] = kApiGroupPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/ba/group-list", std::move(body));
}

core::Task<std::string> getFollowingBoards(int typ, int page) {
  CommunityBody body;
  body["typ"] = typ;
  body["size"] = kApiBoardListPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/ba/following-ba-list", std::move(body));
}

// Keeps two outcomes apart: nullopt when the page could not be had, and an empty array when the
// answer succeeded but lists no boards. For example, data {"ba": [a, b]} gives two entries, while
// data {} or a "ba" that is no array gives []. Request failures end here and are not passed on as
// exceptions.
core::Task<std::optional<nlohmann::json>> followingBoardsPage(int typ, int page,
                                                              std::string failureLog) {
  std::string answer;
  try {
    auto request = getFollowingBoards(typ, page);
    answer = co_await std::move(request);
  } catch (...) {
    core::appLog(failureLog + core::describeError(std::current_exception()));
    co_return std::nullopt;
  }
  CommunityAnswer decoded = decodeCommunityAnswer(answer);
  // A refusal by the service gives the same nullopt as a failed request, but failureLog is not
  // written for it.
  if (!decoded.ok()) co_return std::nullopt;
  // Made an array explicitly because a default json is null, and callers are promised an array on
  // success.
  nlohmann::json list = nlohmann::json::array();
  if (decoded.data.is_object()) {
    if (auto ba = decoded.data.find("ba"); ba != decoded.data.end() && ba->is_array()) {
      list = std::move(*ba);
    }
  }
  co_return list;
}

// Built by hand rather than from communityIdBody, so that typ comes before the board id.
core::Task<std::string> getBoardPostList(std::int64_t baId, int page) {
  CommunityBody body;
  body["typ"] = kApiBoardPostListTyp;
  body["baId"] = baId;
  body["size"] = kApiBoardPostPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/posts/post-list", std::move(body));
}

// All six fields are always sent, including a draftId of 0 and an empty groupId.
core::Task<std::string> createPost(std::int64_t baId, std::string groupId, std::string title,
                                   std::string content, int contentType, std::int64_t draftId) {
  CommunityBody body = communityIdBody("baId", baId);
  body["groupId"] = std::move(groupId);
  body["title"] = std::move(title);
  body["content"] = std::move(content);
  body["contentType"] = contentType;
  body["draftId"] = draftId;
  return communityRethrowing("/v1/community/posts/create", std::move(body));
}

core::Task<std::string> sendAsPost(std::int64_t baId, std::string groupId, std::string text) {
  // Both arguments need the text, and C++ leaves the order of evaluating arguments open. Passing
  // text and std::move(text) in the same call could leave the title empty, so the copy is made
  // first.
  std::string title = text;
  return createPost(baId, std::move(groupId), std::move(title), std::move(text), kMarkdownPost, 0);
}

// Carries the fields of createPost except groupId.
core::Task<std::string> createPostDraft(std::int64_t baId, std::string title, std::string content,
                                        int contentType, std::int64_t draftId) {
  CommunityBody body = communityIdBody("baId", baId);
  body["title"] = std::move(title);
  body["content"] = std::move(content);
  body["contentType"] = contentType;
  body["draftId"] = draftId;
  return communityRethrowing("/v1/community/posts/create-draft", std::move(body));
}

core::Task<std::string> cancelPostDraft(std::int64_t draftId) {
  return communityRethrowing("/v1/community/posts/cancel-draft",
                             communityIdBody("draftId", draftId));
}

core::Task<std::string> getPostDraft(std::int64_t baId, std::int64_t draftId) {
  CommunityBody body = communityIdBody("baId", baId);
  body["draftId"] = draftId;
  return communityRethrowing("/v1/community/posts/get-draft", std::move(body));
}

// Sends neither board nor group; the post is identified by postId alone.
core::Task<std::string> editPost(std::int64_t postId, std::string title, std::string content,
                                 int contentType) {
  CommunityBody body = communityIdBody("postId", postId);
  body["title"] = std::move(title);
  body["content"] = std::move(content);
  body["contentType"] = contentType;
  return communityRethrowing("/v1/community/posts/edit", std::move(body));
}

core::Task<std::string> getGroupPosts(std::string groupId, int page) {
  CommunityBody body;
  body["groupId"] = std::move(groupId);
  body["size"] = kApiGroupPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/posts/group-posts", std::move(body));
}

// Here and in the next two lists the caller picks the page size; the other paged calls fix it.
core::Task<std::string> getPostHistory(int size, int page) {
  return communityRethrowing("/v1/community/posts/post-history-list",
                             communityPageBody(size, page));
}

core::Task<std::string> getCollectedPosts(int size, int page) {
  return communityRethrowing("/v1/community/posts/post-collect-list",
                             communityPageBody(size, page));
}

core::Task<std::string> getMyPosts(int size, int page) {
  return communityRethrowing("/v1/community/posts/my-post-list", communityPageBody(size, page));
}

core::Task<std::string> getPostDetail(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/post-detail", communityIdBody("id", postId));
}

core::Task<std::string> getPostGroups(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/post-group-list", communityIdBody("id", postId));
}

// The body holds only the id and no wanted state, so repeating the call after an unclear failure
// may undo the first one. The same goes for collectPost and togglePostSticky.
core::Task<std::string> likePost(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/post-like", communityIdBody("id", postId));
}

core::Task<std::string> collectPost(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/post-collect", communityIdBody("id", postId));
}

core::Task<std::string> togglePostSticky(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/edit-sticky", communityIdBody("postId", postId));
}

core::Task<std::string> deletePost(std::int64_t postId) {
  return communityRethrowing("/v1/community/posts/delete", communityIdBody("postId", postId));
}

// The post goes under "id" here because "baId" names the board.
core::Task<std::string> movePost(std::int64_t baId, std::int64_t postId) {
  CommunityBody body = communityIdBody("baId", baId);
  body["id"] = postId;
  return communityRethrowing("/v1/community/posts/post-move", std::move(body));
}

// A lost connection raises like any other failure, and the exception does not tell whether the
// reward went through.
core::Task<std::string> rewardPost(std::int64_t postId, std::string recvId, double amount) {
  CommunityBody body = communityIdBody("postId", postId);
  body["recvId"] = std::move(recvId);
  // A double stays a float in the JSON: an amount of 5 is written as 5.0.
  body["amount"] = amount;
  return communityRethrowing("/v1/community/posts/post-reward", std::move(body));
}

core::Task<std::string> getComments(std::int64_t postId, int page) {
  CommunityBody body = communityIdBody("postId", postId);
  body["size"] = kApiCommentPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/comment/comment-list", std::move(body));
}

core::Task<std::string> addComment(std::int64_t postId, std::int64_t commentId,
                                   std::string content) {
  CommunityBody body = communityIdBody("postId", postId);
  // Sent even when it is 0, so a comment on the post and a reply to a comment have the same body
  // shape.
  body["commentId"] = commentId;
  body["content"] = std::move(content);
  return communityRethrowing("/v1/community/comment/comment", std::move(body));
}

core::Task<std::string> likeComment(std::int64_t commentId) {
  return communityRethrowing("/v1/community/comment/comment-like",
                             communityIdBody("id", commentId));
}

core::Task<std::string> deleteComment(std::int64_t commentId) {
  return communityRethrowing("/v1/community/comment/delete",
                             communityIdBody("commentId", commentId));
}

core::Task<std::string> getCommentReplies(std::int64_t commentId, int page) {
  CommunityBody body = communityIdBody("commentId", commentId);
  body["size"] = kApiCommentPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/comment/comment-reply-list", std::move(body));
}

// Names both the comment and its post, in addition to the receiver and the amount that rewardPost
// sends.
core::Task<std::string> rewardComment(std::int64_t postId, std::int64_t commentId,
                                      std::string recvId, double amount) {
  CommunityBody body = communityIdBody("postId", postId);
  body["commentId"] = commentId;
  body["recvId"] = std::move(recvId);
  body["amount"] = amount;
  return communityRethrowing("/v1/community/comment/comment-reward", std::move(body));
}

// Calls communityPost directly because the wrappers take no cancel token. Callers should handle
// core::Cancelled apart from CommunityRequestError, as a cancelled search is not a failed one.
core::Task<std::string> searchCommunity(std::string keyword, int page, core::CancelToken cancel) {
  CommunityBody body;
  body["typ"] = kApiSearchTyp;
  body["keyword"] = std::move(keyword);
  body["size"] = kApiSearchPageSize;
  body["page"] = page;
  return communityPost("/v1/community/search", std::move(body), CommunityFailurePolicy::rethrow,
                       std::move(cancel));
}

core::Task<std::string> getRewardRecords(std::string typ, int page) {
  CommunityBody body;
  body["typ"] = std::move(typ);
  body["size"] = kApiRecordPageSize;
  body["page"] = page;
  return communityRethrowing("/v1/community/reward-record", std::move(body));
}

// Uses the empty policy, so an HTTP error status ends as "" just like a lost connection. Callers
// learn of a failure from the empty text, not from an exception.
core::Task<std::string> reportCommunityContent(int typ, std::int64_t id, std::string content,
                                               std::string url, std::string reason) {
  CommunityBody body;
  body["typ"] = typ;
  body["id"] = id;
  body["content"] = std::move(content);
  body["url"] = std::move(url);
  body["reason"] = std::move(reason);
  return communityPost("/v1/community/report", std::move(body), CommunityFailurePolicy::empty);
}

core::Task<std::string> setAuthorBlocked(bool blocked, std::string authorId) {
  CommunityBody body;
  // One endpoint serves both directions, told apart by an integer rather than a JSON boolean:
  // blocking sends 1, unblocking 0.
  body["isAdd"] = blocked ? 1 : 0;
  body["authorId"] = std::move(authorId);
  return communityRethrowing("/v1/community/set-black-list", std::move(body));
}

core::Task<std::string> getCommunityBlacklist(int page) {
  return communityRethrowing("/v1/community/black-list",
                             communityPageBody(kApiRecordPageSize, page));
}

}  // namespace community
