// The community's endpoint functions, on the JSON client of the chat API (core::ApiClient).
// Each builds its body (keys in the order the service documents, ids of boards, posts,
// comments and drafts as integers, user and group ids as texts, coin amounts as floats),
// posts it and hands back the answer body as text, whatever its code; none parses, caches
// or retries. What a failure without a usable answer does depends on the endpoint:
//   rethrow       the task fails with CommunityRequestError carrying the caught error;
//   socket→empty  no HTTP answer at all (the server could not be reached, the exchange broke
//                 off) is logged and gives ""; an HTTP error status fails as above;
//   empty         any failure is logged and gives "".
// A cancelled request (searchCommunity) fails with core::Cancelled, not wrapped.
// Main loop only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/task.h"

namespace community {

class CommunityRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Content types of a post.
inline constexpr int kPlainTextPost = 1;
inline constexpr int kMarkdownPost = 2;
inline constexpr int kRichTextPost = 3;
inline constexpr int kHtmlPost = 4;

// Boards.
core::Task<std::string> getBoardInfo(std::int64_t boardId);
core::Task<std::string> followBoard(std::int64_t baId);
core::Task<std::string> unfollowBoard(std::int64_t baId);
core::Task<std::string> getBoardsByCreator(std::string userId);
core::Task<std::string> createBoard(std::string name, std::string avatar);
core::Task<std::string> editBoard(std::int64_t baId, std::string name, std::string avatar);
core::Task<std::string> deleteBoard(std::int64_t baId);
// visibleRange 1: only the owner sees the board, 0: everyone; publishAuthority 0, 1 or 2.
core::Task<std::string> manageBoard(std::int64_t baId, int visibleRange, int publishAuthority);
// userLevel 2 makes an administrator, 0 an ordinary follower.
core::Task<std::string> setBoardMemberLevel(std::int64_t baId, std::string userId, int userLevel);
// memberName: the search text, "" for all.
core::Task<std::string> getBoardFollowers(std::int64_t boardId, int page, std::string memberName);
core::Task<std::string> getBoardGroups(std::int64_t baId, int page);
// typ: the list kind of the caller.
core::Task<std::string> getFollowingBoards(int typ, int page);
// One page of that list: its `data.ba` array (empty when the answer has none), or nothing when
// the request failed (logged after `failureLog`) or the answer is not a success.
core::Task<std::optional<nlohmann::json>> followingBoardsPage(int typ, int page,
                                                              std::string failureLog);

// Posts and drafts.
core::Task<std::string> getBoardPostList(std::int64_t baId, int page);
// draftId 0 publishes a new post; another id publishes that draft.
core::Task<std::string> createPost(std::int64_t baId, std::string groupId, std::string title,
                                   std::string content, int contentType, std::int64_t draftId);
// A group message published as a post: both title and content are the message text, in
// Markdown, never from a draft. baId: the group's board (0 when it has none).
core::Task<std::string> sendAsPost(std::int64_t baId, std::string groupId, std::string text);
core::Task<std::string> createPostDraft(std::int64_t baId, std::string title, std::string content,
                                        int contentType, std::int64_t draftId);
core::Task<std::string> cancelPostDraft(std::int64_t draftId);
core::Task<std::string> getPostDraft(std::int64_t baId, std::int64_t draftId);
core::Task<std::string> editPost(std::int64_t postId, std::string title, std::string content,
                                 int contentType);
core::Task<std::string> getGroupPosts(std::string groupId, int page);
core::Task<std::string> getPostHistory(int size, int page);
core::Task<std::string> getCollectedPosts(int size, int page);
core::Task<std::string> getMyPosts(int size, int page);
core::Task<std::string> getPostDetail(std::int64_t postId);
core::Task<std::string> getPostGroups(std::int64_t postId);
// The toggles: the same call likes and unlikes, collects and uncollects, pins and unpins.
core::Task<std::string> likePost(std::int64_t postId);
core::Task<std::string> collectPost(std::int64_t postId);
core::Task<std::string> togglePostSticky(std::int64_t postId);
core::Task<std::string> deletePost(std::int64_t postId);
core::Task<std::string> movePost(std::int64_t baId, std::int64_t postId);
core::Task<std::string> rewardPost(std::int64_t postId, std::string recvId, double amount);

// Comments.
core::Task<std::string> getComments(std::int64_t postId, int page);
// commentId: the comment answered, 0 for a comment on the post.
core::Task<std::string> addComment(std::int64_t postId, std::int64_t commentId,
                                   std::string content);
core::Task<std::string> likeComment(std::int64_t commentId);
core::Task<std::string> deleteComment(std::int64_t commentId);
core::Task<std::string> getCommentReplies(std::int64_t commentId, int page);
core::Task<std::string> rewardComment(std::int64_t postId, std::int64_t commentId,
                                      std::string recvId, double amount);

// Search, rewards, reports and blocked authors.
core::Task<std::string> searchCommunity(std::string keyword, int page, core::CancelToken cancel);
// typ: "comment" or "post".
core::Task<std::string> getRewardRecords(std::string typ, int page);
// typ 1 a post, 2 a comment; url: the uploaded evidence image or "".
core::Task<std::string> reportCommunityContent(int typ, std::int64_t id, std::string content,
                                               std::string url, std::string reason);
core::Task<std::string> setAuthorBlocked(bool blocked, std::string authorId);
core::Task<std::string> getCommunityBlacklist(int page);

}  // namespace community
