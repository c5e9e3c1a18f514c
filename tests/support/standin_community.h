// The stand-in's community: boards (with owners, administrators and followers), their
// posts (all four content types), comments with replies, related groups, drafts, rewards
// and blocked authors, all in memory. It answers the board endpoints v1/community/ba/info,
// ba/user-follow-ba, ba/user-unfollow-ba, ba/list-by-create and posts/post-list from that
// state, and the post page's endpoints: posts/post-detail, post-group-list, post-like,
// post-collect, edit-sticky, posts/delete, comment/comment-list, comment, comment-like,
// comment/delete and set-black-list (likes and pins toggle per viewer); the replies sheet's
// comment/comment-reply-list (with the viewer's isAdmin), comment/comment-reward and
// posts/post-reward (one reward per viewer and record, paid through the coin spender) and
// report (accepted ones kept). Tests put boards and posts in, refuse an endpoint with a code, hold an answer
// back, and read what was asked. The viewer of a request is its `token` header unless a
// viewer function is set (the demo maps tokens to its accounts). The state lives as long
// as the handlers, so the object may go away first.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class StandinService;
struct RecordedRequest;

inline constexpr char kCommunityBoardInfoPath[] = "v1/community/ba/info";
inline constexpr char kCommunityFollowPath[] = "v1/community/ba/user-follow-ba";
inline constexpr char kCommunityUnfollowPath[] = "v1/community/ba/user-unfollow-ba";
inline constexpr char kCommunityBoardsByCreatorPath[] = "v1/community/ba/list-by-create";
inline constexpr char kCommunityPostListPath[] = "v1/community/posts/post-list";
inline constexpr char kCommunityPostDetailPath[] = "v1/community/posts/post-detail";
inline constexpr char kCommunityPostGroupsPath[] = "v1/community/posts/post-group-list";
inline constexpr char kCommunityPostLikePath[] = "v1/community/posts/post-like";
inline constexpr char kCommunityPostCollectPath[] = "v1/community/posts/post-collect";
inline constexpr char kCommunityPostStickyPath[] = "v1/community/posts/edit-sticky";
inline constexpr char kCommunityPostDeletePath[] = "v1/community/posts/delete";
inline constexpr char kCommunityCommentListPath[] = "v1/community/comment/comment-list";
inline constexpr char kCommunityCommentPath[] = "v1/community/comment/comment";
inline constexpr char kCommunityCommentLikePath[] = "v1/community/comment/comment-like";
inline constexpr char kCommunityCommentDeletePath[] = "v1/community/comment/delete";
inline constexpr char kCommunityBlackListPath[] = "v1/community/set-black-list";
inline constexpr char kCommunityReplyListPath[] = "v1/community/comment/comment-reply-list";
inline constexpr char kCommunityCommentRewardPath[] = "v1/community/comment/comment-reward";
inline constexpr char kCommunityPostRewardPath[] = "v1/community/posts/post-reward";
inline constexpr char kCommunityReportPath[] = "v1/community/report";

class CommunityStandin {
 public:
  explicit CommunityStandin(StandinService& service);
  ~CommunityStandin();
  CommunityStandin(const CommunityStandin&) = delete;
  CommunityStandin& operator=(const CommunityStandin&) = delete;

  // A board: its `ba` map (with `id` and `createBy`), the owner's card and the
  // administrators' cards (null: the answer leaves the key out). Replaces a board of that id.
  void putBoard(nlohmann::json ba, nlohmann::json creator, nlohmann::json managers);
  // Posts of a board, appended in the order given (the list shows pinned ones first, then
  // this order).
  void addPosts(std::int64_t boardId, const std::vector<nlohmann::json>& posts);
  // `count` generated posts (made when a page of them is asked for, so 10,000 cost nothing).
  void addGeneratedPosts(std::int64_t boardId, int count);
  // Comments (with embedded replies) of a post; groups, drafts, rewards and blocked authors.
  void putComments(std::int64_t postId, nlohmann::json comments);
  // `count` generated comments after those put in.
  void addGeneratedComments(std::int64_t postId, int count);
  // The recommended groups of a post's detail page; the viewer's admin level on a board
  // (data.isAdmin of the detail); the share text of a post (data.shareLink; none: null).
  void putPostGroups(std::int64_t postId, nlohmann::json groups);
  void setAdminLevel(const std::string& userId, std::int64_t boardId, int level);
  void setShareLink(std::int64_t postId, const std::string& text);
  // Answers of `path` are held back this long.
  void setDelay(const std::string& path, std::chrono::milliseconds delay);
  // A post as the stand-in now holds it (null when there is none); the comments it holds.
  nlohmann::json post(std::int64_t postId) const;
  nlohmann::json comments(std::int64_t postId) const;
  // Authors the user blocked.
  nlohmann::json blockedAuthors(const std::string& userId) const;
  void putBoardGroups(std::int64_t boardId, nlohmann::json groups);
  void putDrafts(const std::string& userId, nlohmann::json drafts);
  void putRewards(const std::string& userId, nlohmann::json rewards);
  void putBlockedAuthors(const std::string& userId, nlohmann::json authors);

  // Every answer of `path` carries this code and msg, with no data (1: normal answers).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Every answer of `path` is an HTTP 500 with an empty body while set.
  void setFailing(const std::string& path, bool failing);
  // The board info answer of one board is held back this long.
  void setBoardInfoDelay(std::int64_t boardId, std::chrono::milliseconds delay);
  // Post-list answers are held back this long.
  void setPostListDelay(std::chrono::milliseconds delay);
  // Who asks: a user id from a request.
  void setViewerOf(std::function<std::string(const RecordedRequest&)> viewerOf);
  std::string viewerOf(const RecordedRequest& request) const;

  // A new post at the top of its board; fields merged into a post the stand-in holds
  // (false when there is none).
  void insertPost(std::int64_t boardId, nlohmann::json post);
  bool updatePost(std::int64_t postId, const nlohmann::json& fields);
  // Another handle on the same state, for the stand-ins of further endpoints: it stays
  // usable after this object is gone.
  std::shared_ptr<CommunityStandin> sharedHandle() const;

  // `count` generated replies of a comment after its embedded ones (put the comment first:
  // its count includes them at once).
  void addGeneratedReplies(std::int64_t commentId, int count);
  // Rewards take their coins through this (false: too few coins, refused); unset: free.
  void setCoinSpender(std::function<bool(const std::string& userId, double amount)> spend);
  // The reports accepted, their bodies as sent.
  std::vector<nlohmann::json> reports() const;

  // Whether the user follows the board.
  bool follows(const std::string& userId, std::int64_t boardId) const;
  // The pages of a board's post list it answered (not failed or refused), oldest first.
  std::vector<int> postPagesAsked(std::int64_t boardId) const;
  // Fields merged into a board's `ba` map (false when there is none).
  bool updateBoard(std::int64_t boardId, const nlohmann::json& fields);

  // The drafts put in for the user; every post put in on the boards, board by board (the
  // generated ones left out). For the lists of own and collected posts.
  nlohmann::json drafts(const std::string& userId) const;
  std::vector<nlohmann::json> storedPosts() const;

  struct State;

 private:
  explicit CommunityStandin(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The demo community for `make run`.
void installCommunityDemo(StandinService& service);
// Its board lists of the community tab (demo_community_boards.cc).
void installCommunityBoardListsDemo(StandinService& service, CommunityStandin& community);

}  // namespace standin
