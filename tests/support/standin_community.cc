/*
 * Answers the community requests on boards, posts, comments, replies and rewards from one
 * in-memory state, which tests fill and inspect through the class. A request first passes
 * communityHandler, which checks the body and applies scripted failures and refusals; the
 * endpoint's function then reads or changes the state and wraps its result in an envelope of code,
 * msg and data. Generated posts, comments and replies begin as mere counts and are built when a
 * request needs them. The handlers share ownership of the state, so it outlives the object that
 * registered them.
 */
#include "tests/support/standin_community.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kCommunitySuccess = 1;
constexpr int kCommunityRefused = 0;
constexpr int kCommunityDefaultPageSize = 20;
// Ids of generated posts: the board id times this, plus the post's number.
constexpr std::int64_t kCommunityGeneratedIdBase = 100000;

// One board as tests gave it. The ba record is the base for what viewers get:
// communityBoardAsSeenBy adds the follower and post figures to a copy. A null creator or managers
// is left out of the board info.
struct CommunityStandinBoard {
  nlohmann::json ba;
  nlohmann::json creator;
  nlohmann::json managers;
  std::vector<nlohmann::json> posts;
  // Posts that exist as a number alone, counted from 1 to this value and listed after the stored
  // ones.
  int generated = 0;
  std::set<std::string> followers;
  std::chrono::milliseconds infoDelay{0};
};

struct CommunityRefusal {
  int code = kCommunityRefused;
  std::string msg;
};

}  // namespace

// Shared by the handlers and the object. A std::map keeps references to its entries valid while
// others are added, which the functions below rely on when they hold a pointer to one record and
// look up another.
struct CommunityStandin::State {
  std::map<std::int64_t, CommunityStandinBoard> boards;
  std::map<std::int64_t, nlohmann::json> comments;
  // Comments still to be made per post; communityCommentsOf removes the entry once it has built
  // them.
  std::map<std::int64_t, int> generatedComments;
  std::map<std::int64_t, nlohmann::json> postGroups;
  // Keyed by viewer and board. No entry means level 0; from level 1 on the viewer may delete other
  // people's posts.
  std::map<std::pair<std::string, std::int64_t>, int> adminLevels;
  std::map<std::int64_t, std::string> shareLinks;
  std::map<std::string, std::chrono::milliseconds> delays;
  // Raised before use, so the first comment added through a request gets id 900001.
  std::int64_t nextCommentId = 900000;
  // Copies of generated posts that were looked up by id, so that changes to them have a place to
  // live.
  std::map<std::int64_t, nlohmann::json> generatedKept;
  std::map<std::int64_t, nlohmann::json> boardGroups;
  std::map<std::string, nlohmann::json> drafts;
  std::map<std::string, nlohmann::json> rewards;
  std::map<std::string, nlohmann::json> blocked;
  std::map<std::string, CommunityRefusal> refusals;
  std::set<std::string> failing;
  std::chrono::milliseconds postListDelay{0};
  std::function<std::string(const RecordedRequest&)> viewerOf;
  // Page numbers in the order they were asked, including those of refused requests.
  std::map<std::int64_t, std::vector<int>> pagesAsked;
  // Replies still to be made per comment; communityRepliesOf takes the entry away when it builds
  // them.
  std::map<std::int64_t, int> generatedReplies;
  // Pairs of viewer and record key. The key is "p" or "c" before the id, so a post and a comment
  // with the same id are kept apart.
  std::set<std::pair<std::string, std::string>> rewarded;
  // Returns false when the viewer cannot pay. While it is unset, rewards cost nothing.
  std::function<bool(const std::string&, double)> spendCoins;
  std::vector<nlohmann::json> reports;

  // Without a viewerOf function the token header itself serves as the user id.
  std::string viewer(const RecordedRequest& request) const {
    return viewerOf ? viewerOf(request) : request.header("token");
  }
};

namespace {

using CommunityStatePtr = std::shared_ptr<CommunityStandin::State>;

// The result depends on the board and n alone, so a post looks the same whenever it is built
// again. The content type cycles with n: 4 gives type 1 (plain text), 5 gives 2 (Markdown), 6
// gives 3 (empty content) and 7 gives 4 (HTML).
nlohmann::json communityGeneratedPost(std::int64_t boardId, int n) {
  static const char* const kTitles[] = {"万帖试验：第", "长列表滚动记录 #", "分页测试帖 "};
  const int contentType = 1 + (n % 4);
  std::string content;
  switch (contentType) {
    case 1:
      content = "这是第 " + std::to_string(n) + " 篇纯文本帖子。";
      break;
    case 2:
      content = "## 第 " + std::to_string(n) + " 篇\n\n- Markdown 列表\n- **加粗**";
      break;
    case 3:
      content = "";
      break;
    default:
      content = "<p>第 <b>" + std::to_string(n) + "</b> 篇 HTML 帖子</p>";
      break;
  }
  // Post 12 of board 7 gets id 700012, which communityFindPost takes apart again. Each post is a
  // minute older than the one before it, so the list runs newest first. The day text cycles
  // separately and does not follow createTime.
  return {{"id", boardId * kCommunityGeneratedIdBase + n},
          {"baId", boardId},
          {"title", std::string(kTitles[n % 3]) + std::to_string(n) + (n % 3 == 0 ? " 篇" : "")},
          {"content", content},
          {"contentType", contentType},
          {"senderId", "10004"},
          {"senderNickname", "周子航"},
          {"senderAvatar", ""},
          {"isVip", n % 7 == 0 ? 1 : 0},
          {"createTime", 1765000000 - n * 60},
          {"createTimeText", std::to_string(1 + n % 28) + "天前"},
          {"likeNum", n % 50},
          {"isLiked", 0},
          {"collectNum", n % 9},
          {"isCollected", 0},
          {"amountNum", n % 5},
          {"isReward", 0},
          {"isSticky", 0},
          {"commentNum", n % 13},
          {"group", nullptr}};
}

nlohmann::json communityEnvelope(const nlohmann::json& data) {
  return {{"code", kCommunitySuccess}, {"msg", "success"}, {"data", data}};
}

Reply communityJsonReply(const nlohmann::json& doc, std::chrono::milliseconds delay = {}) {
  return Reply{.body = doc.dump(), .delay = delay};
}

// The common steps of every community endpoint: a body that is a JSON map, the scripted
// failure and refusal; `answer` gives the rest.
Handler communityHandler(
    CommunityStatePtr state, std::string path,
    std::function<Reply(const nlohmann::json& body, const RecordedRequest&)> answer) {
  // The lambda holds its own copies, among them the shared state pointer, because it runs long
  // after this function has returned.
  return [state, path, answer](const RecordedRequest& request) {
    // A malformed body becomes a discarded value rather than an exception, and so ends in the same
    // bad request as a list or a plain number.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    // Failure comes before refusal: a path with both set answers with the server error.
    if (state->failing.count(path)) return Reply{.status = kServerError, .body = ""};
    // A scripted refusal returns before the endpoint's function runs, so it leaves the state as it
    // was. It is sent without delay.
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      return communityJsonReply(
          {{"code", it->second.code}, {"msg", it->second.msg}, {"data", nullptr}});
    }
    return answer(body, request);
  };
}

// Gives 0 for a missing field and for anything but an integer, such as the text "12". Callers take
// 0 as "no id" or as "use the default size".
std::int64_t communityIntOf(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

Reply communityRefused(const std::string& msg) {
  return communityJsonReply({{"code", kCommunityRefused}, {"msg", msg}, {"data", nullptr}});
}

// Works on a copy so that the stored base figures stay untouched. With a base memberNum of 120 and
// two followers the viewer reads 122; were the sum written back, each request would count the
// followers again. A postNum given in ba is replaced by the number of stored and generated posts.
nlohmann::json communityBoardAsSeenBy(const CommunityStandinBoard& board,
                                      const std::string& viewer) {
  nlohmann::json ba = board.ba;
  ba["isFollowed"] = board.followers.count(viewer) ? "1" : "0";
  // The followers the demo starts with, and those who followed since.
  ba["memberNum"] = board.ba.value("memberNum", std::int64_t{0}) +
                    static_cast<std::int64_t>(board.followers.size());
  ba["postNum"] = static_cast<std::int64_t>(board.posts.size()) + board.generated;
  return ba;
}

// A visibleRange of 1 limits the board to its creator; other values, or none, show it to everyone.
// The ba record must be a JSON map by now, since value() throws on null.
bool communityVisibleTo(const CommunityStandinBoard& board, const std::string& viewer) {
  return board.ba.value("visibleRange", 0) != 1 || board.ba.value("createBy", "") == viewer;
}

Reply communityBoardInfo(const CommunityStatePtr& state, const nlohmann::json& body,
                         const RecordedRequest& request) {
  auto it = state->boards.find(communityIntOf(body, "id"));
  const std::string viewer = state->viewer(request);
  // A hidden board gets the same refusal as an unknown one, so the answer does not reveal that it
  // exists.
  if (it == state->boards.end() || !communityVisibleTo(it->second, viewer))
    return communityRefused("板块不存在");
  const CommunityStandinBoard& board = it->second;
  nlohmann::json data = {{"ba", communityBoardAsSeenBy(board, viewer)}};
  if (!board.creator.is_null()) data["baCreater"] = board.creator;
  if (!board.managers.is_null()) data["baMangers"] = board.managers;
  // The board's own delay applies to this successful answer; the refusal above goes out at once.
  return communityJsonReply(communityEnvelope(data), board.infoDelay);
}

// The followers form a set, so following twice or leaving a board not followed succeeds and
// changes nothing.
Reply communityFollow(const CommunityStatePtr& state, const nlohmann::json& body,
                      const RecordedRequest& request, bool on) {
  auto it = state->boards.find(communityIntOf(body, "baId"));
  if (it == state->boards.end()) return communityRefused("板块不存在");
  const std::string viewer = state->viewer(request);
  if (on) {
    it->second.followers.insert(viewer);
  } else {
    it->second.followers.erase(viewer);
  }
  return communityJsonReply(communityEnvelope(nullptr));
}

// Boards come in ascending id order, the order of the map. The creator sees the hidden ones too,
// other viewers do not, and a user without boards gets an empty list.
Reply communityBoardsByCreator(const CommunityStatePtr& state, const nlohmann::json& body,
                               const RecordedRequest& request) {
  const std::string creator = body.value("userId", "");
  const std::string viewer = state->viewer(request);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [id, board] : state->boards) {
    if (board.ba.value("createBy", "") == creator && communityVisibleTo(board, viewer))
      list.push_back(communityBoardAsSeenBy(board, viewer));
  }
  return communityJsonReply(communityEnvelope({{"ba", list}}));
}

Reply communityPostList(const CommunityStatePtr& state, const nlohmann::json& body,
                        const RecordedRequest& request) {
  const std::int64_t boardId = communityIntOf(body, "baId");
  const std::int64_t page = communityIntOf(body, "page");
  std::int64_t size = communityIntOf(body, "size");
  if (size <= 0) size = kCommunityDefaultPageSize;
  // Recorded ahead of the checks, so postPagesAsked also shows requests that are refused below.
  state->pagesAsked[boardId].push_back(static_cast<int>(page));
  auto it = state->boards.find(boardId);
  if (it == state->boards.end() || !communityVisibleTo(it->second, state->viewer(request)))
    return communityRefused("板块不存在");
  if (page < 1) return communityRefused("页码错误");
  const CommunityStandinBoard& board = it->second;
  // Pinned posts first, then the order they were put in, then the generated ones.
  std::vector<const nlohmann::json*> ordered;
  // Two passes over the posts keep the given order within the pinned group and within the rest.
  // The pointers refer into board.posts, which must not change until the page is built.
  for (const auto& post : board.posts) {
    if (post.value("isSticky", 0) != 0) ordered.push_back(&post);
  }
  for (const auto& post : board.posts) {
    if (post.value("isSticky", 0) == 0) ordered.push_back(&post);
  }
  const std::int64_t total = static_cast<std::int64_t>(ordered.size()) + board.generated;
  nlohmann::json posts = nlohmann::json::array();
  // Positions count through the stored posts and on into the generated ones. With 3 stored, 10
  // generated and size 5, page 2 covers positions 5 to 9, which are generated posts 3 to 7. A page
  // past the end leaves the list empty, and that is still a success.
  for (std::int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i) {
    if (i < static_cast<std::int64_t>(ordered.size())) {
      posts.push_back(*ordered[static_cast<std::size_t>(i)]);
    } else {
      posts.push_back(communityGeneratedPost(boardId, static_cast<int>(i - ordered.size()) + 1));
    }
  }
  return communityJsonReply(communityEnvelope({{"posts", posts}}), state->postListDelay);
}


// The post of that id wherever it is; a generated one is kept once asked for, so a like on
// it sticks.
nlohmann::json* communityFindPost(const CommunityStatePtr& state, std::int64_t postId,
                                  std::int64_t* boardOut = nullptr) {
  // Stored posts are searched first, so one whose id falls into the generated range wins over the
  // generated post. The pointer returned goes stale when that board's posts are inserted or
  // erased. boardOut is written on success alone, so callers set it to 0 beforehand.
  for (auto& [boardId, board] : state->boards) {
    for (auto& post : board.posts) {
      if (post.value("id", std::int64_t{0}) == postId) {
        if (boardOut) *boardOut = boardId;
        return &post;
      }
    }
  }
  // Reverses the id rule: 700012 divides into board 7 and post 12. A number outside 1 to the
  // board's generated count is no post.
  const std::int64_t boardId = postId / kCommunityGeneratedIdBase;
  const int n = static_cast<int>(postId % kCommunityGeneratedIdBase);
  auto it = state->boards.find(boardId);
  if (it == state->boards.end() || n < 1 || n > it->second.generated) return nullptr;
  // The copy is made on the first lookup and handed out on later ones. Building it anew each time
  // would lose likes and edits.
  auto kept = state->generatedKept.find(postId);
  if (kept == state->generatedKept.end())
    kept = state->generatedKept.emplace(postId, communityGeneratedPost(boardId, n)).first;
  if (boardOut) *boardOut = boardId;
  return &kept->second;
}

std::chrono::milliseconds communityDelayOf(const CommunityStatePtr& state, const std::string& path) {
  auto it = state->delays.find(path);
  return it == state->delays.end() ? std::chrono::milliseconds(0) : it->second;
}

// Comment 3 of post 12 gets id 120003, which leaves room for 9999 comments before the next post's
// ids begin. Each sixth comment claims two replies while its list is empty; communityRepliesOf
// makes them when they are asked for.
nlohmann::json communityGeneratedComment(std::int64_t postId, int n) {
  static const char* const kNames[][2] = {{"10002", "林晓雨"}, {"10003", "陈一鸣"}, {"10004", "周子航"}};
  const auto& who = kNames[n % 3];
  return {{"id", postId * 10000 + n},
          {"postId", postId},
          {"content", "第 " + std::to_string(n) + " 条评论" + (n % 5 == 0 ? "，附链接 https://example.com/" + std::to_string(n) : "")},
          {"senderId", who[0]},
          {"senderNickname", who[1]},
          {"senderAvatar", ""},
          {"isVip", n % 7 == 0 ? 1 : 0},
          {"createTime", 1765000000 - n * 60},
          {"likeNum", n % 9},
          {"isLiked", 0},
          {"amountNum", n % 4},
          {"isReward", 0},
          {"repliesNum", n % 6 == 0 ? 2 : 0},
          {"replies", nlohmann::json::array()}};
}

// The stored comments of a post, the generated ones made real on first use.
nlohmann::json& communityCommentsOf(const CommunityStatePtr& state, std::int64_t postId) {
  // An unknown post gets an entry here, turned from null into an empty array, so callers can rely
  // on a list. The reference stays valid while comments of other posts are added.
  nlohmann::json& list = state->comments[postId];
  if (!list.is_array()) list = nlohmann::json::array();
  // Generated comments go behind the stored ones. Erasing the count makes this happen once;
  // otherwise each listing would append them again.
  if (auto it = state->generatedComments.find(postId); it != state->generatedComments.end()) {
    for (int n = 1; n <= it->second; ++n) list.push_back(communityGeneratedComment(postId, n));
    state->generatedComments.erase(it);
  }
  return list;
}

Reply communityPostDetail(const CommunityStatePtr& state, const nlohmann::json& body,
                          const RecordedRequest& request, const std::string& path) {
  std::int64_t boardId = 0;
  const nlohmann::json* post = communityFindPost(state, communityIntOf(body, "id"), &boardId);
  const std::string viewer = state->viewer(request);
  auto board = state->boards.find(boardId);
  // An unknown post and a post on a board hidden from the viewer are refused alike. The post is
  // tested first because boardId is still 0 when none was found.
  if (!post || board == state->boards.end() || !communityVisibleTo(board->second, viewer))
    return communityRefused("文章不存在");
  const std::int64_t postId = post->value("id", std::int64_t{0});
  auto level = state->adminLevels.find({viewer, boardId});
  auto share = state->shareLinks.find(postId);
  // Defaults fill the gaps: isAdmin is 0 without a level set for this viewer and board, and
  // shareLink is null without a link set.
  nlohmann::json data = {
      {"isAdmin", level == state->adminLevels.end() ? 0 : level->second},
      {"post", *post},
      {"ba", communityBoardAsSeenBy(board->second, viewer)},
      {"shareLink", share == state->shareLinks.end() ? nlohmann::json() : nlohmann::json(share->second)}};
  return communityJsonReply(communityEnvelope(data), communityDelayOf(state, path));
}

Reply communityPostGroups(const CommunityStatePtr& state, const nlohmann::json& body,
                          const std::string& path) {
  const std::int64_t postId = communityIntOf(body, "id");
  // Looked up just to refuse unknown ids. A post without groups set answers with null rather than
  // an empty list.
  if (!communityFindPost(state, postId)) return communityRefused("文章不存在");
  auto it = state->postGroups.find(postId);
  return communityJsonReply(
      communityEnvelope({{"groups", it == state->postGroups.end() ? nlohmann::json() : it->second}}),
      communityDelayOf(state, path));
}

// A toggle on a post: flag and count flip together.
Reply communityPostToggle(const CommunityStatePtr& state, const nlohmann::json& body,
                          const char* idKey, const char* flag, const char* count,
                          const std::string& path) {
  // The flag sits on the post itself and not per viewer, so a like by one user is undone by the
  // next user's request.
  nlohmann::json* post = communityFindPost(state, communityIntOf(body, idKey));
  if (!post) return communityRefused("文章不存在");
  // A missing flag counts as off. A post with isLiked 0 and likeNum 5 goes to 1 and 6, and the
  // next request takes it back to 0 and 5. Reading the flag before writing it keeps the count
  // moving the right way.
  const bool on = post->value(flag, 0) == 1;
  (*post)[flag] = on ? 0 : 1;
  if (count) (*post)[count] = post->value(count, std::int64_t{0}) + (on ? -1 : 1);
  return communityJsonReply(communityEnvelope(nullptr), communityDelayOf(state, path));
}

Reply communityPostDelete(const CommunityStatePtr& state, const nlohmann::json& body,
                          const RecordedRequest& request) {
  const std::int64_t postId = communityIntOf(body, "postId");
  std::int64_t boardId = 0;
  nlohmann::json* post = communityFindPost(state, postId, &boardId);
  if (!post) return communityRefused("文章不存在");
  const std::string viewer = state->viewer(request);
  // The entry exists, since communityFindPost has just named this board.
  auto& board = state->boards[boardId];
  auto level = state->adminLevels.find({viewer, boardId});
  // Three kinds of viewers may delete: the post's author, the board's creator and anyone with an
  // admin level of 1 or more on this board.
  const bool allowed = post->value("senderId", "") == viewer ||
                       board.ba.value("createBy", "") == viewer ||
                       (level != state->adminLevels.end() && level->second >= 1);
  if (!allowed) return communityRefused("无权删除");
  auto& posts = board.posts;
  // The pointer found above may refer into this vector, so nothing may read it once the erase has
  // moved the elements.
  posts.erase(std::remove_if(posts.begin(), posts.end(),
                             [postId](const nlohmann::json& p) {
                               return p.value("id", std::int64_t{0}) == postId;
                             }),
              posts.end());
  return communityJsonReply(communityEnvelope(nullptr));
}

Reply communityCommentList(const CommunityStatePtr& state, const nlohmann::json& body,
                           const std::string& path) {
  const std::int64_t postId = communityIntOf(body, "postId");
  const std::int64_t page = communityIntOf(body, "page");
  std::int64_t size = communityIntOf(body, "size");
  if (size <= 0) size = 10;
  if (page < 1) return communityRefused("页码错误");
  // Builds the generated comments first, so they count towards the total. A post that has no
  // comments yields an empty page, not a refusal.
  const nlohmann::json& all = communityCommentsOf(state, postId);
  nlohmann::json out = nlohmann::json::array();
  const auto total = static_cast<std::int64_t>(all.size());
  // With 12 comments and size 10, page 2 holds positions 10 and 11.
  for (std::int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i)
    out.push_back(all[static_cast<std::size_t>(i)]);
  return communityJsonReply(communityEnvelope({{"comments", out}}), communityDelayOf(state, path));
}

// Looks through top-level comments and their direct replies across all posts. It sees just what is
// already in the comments map, so generated comments are found after communityCommentsOf has built
// them. listOut receives the array holding the match, and parentOut the comment a reply belongs
// to, or null for a top-level one. The pointers last until one of those arrays changes.
nlohmann::json* communityFindComment(const CommunityStatePtr& state, std::int64_t id,
                                     nlohmann::json** listOut = nullptr,
                                     nlohmann::json** parentOut = nullptr) {
  for (auto& [postId, list] : state->comments) {
    // putComments stores whatever it is given, so an entry need not be a list yet.
    if (!list.is_array()) continue;
    for (auto& comment : list) {
      if (comment.value("id", std::int64_t{0}) == id) {
        if (listOut) *listOut = &list;
        if (parentOut) *parentOut = nullptr;
        return &comment;
      }
      // Replies live inside their top-level comment.
      auto replies = comment.find("replies");
      if (replies == comment.end() || !replies->is_array()) continue;
      for (auto& reply : *replies) {
        if (reply.value("id", std::int64_t{0}) == id) {
          // Turns the iterator into a pointer to the replies array itself, the one the caller has
          // to erase from.
          if (listOut) *listOut = &*replies;
          if (parentOut) *parentOut = &comment;
          return &reply;
        }
      }
    }
  }
  return nullptr;
}

Reply communityAddComment(const CommunityStatePtr& state, const nlohmann::json& body,
                          const RecordedRequest& request) {
  const std::int64_t postId = communityIntOf(body, "postId");
  // A nonzero commentId makes this an answer to that comment; 0 makes it a new top-level comment.
  const std::int64_t answered = communityIntOf(body, "commentId");
  const std::string content = body.value("content", "");
  if (postId == 0 || content.empty()) return communityRefused("评论内容不能为空");
  const std::string viewer = state->viewer(request);
  nlohmann::json comment = {{"id", ++state->nextCommentId},
                            {"postId", postId},
                            {"content", content},
                            {"senderId", viewer},
                            {"senderNickname", viewer},
                            {"senderAvatar", ""},
                            {"isVip", 0},
                            {"createTime", 1765000000},
                            {"likeNum", 0},
                            {"isLiked", 0},
                            {"amountNum", 0},
                            {"isReward", 0},
                            {"repliesNum", 0},
                            {"replies", nlohmann::json::array()}};
  // Must come before the search below: it builds the post's generated comments, which an answer
  // may be addressed to.
  nlohmann::json& list = communityCommentsOf(state, postId);
  if (answered == 0) {
    // New comments go to the front, so they head the first page, while answers are appended and
    // read oldest first.
    list.insert(list.begin(), std::move(comment));
  } else {
    nlohmann::json* target = communityFindComment(state, answered);
    if (!target) return communityRefused("评论不存在");
    (*target)["replies"].push_back(std::move(comment));
    (*target)["repliesNum"] = target->value("repliesNum", 0) + 1;
  }
  return communityJsonReply(communityEnvelope(nullptr));
}

Reply communityCommentLike(const CommunityStatePtr& state, const nlohmann::json& body,
                           const std::string& path) {
  nlohmann::json* comment = communityFindComment(state, communityIntOf(body, "id"));
  if (!comment) return communityRefused("评论不存在");
  // Comments put in by tests may carry the flag as a number or as text, so both forms count as
  // liked; it is written back as a number. The state is read into a bool first because this
  // reference points at the very field overwritten next.
  const auto& liked = (*comment)["isLiked"];
  const bool on = liked == 1 || liked == "1";
  (*comment)["isLiked"] = on ? 0 : 1;
  (*comment)["likeNum"] = comment->value("likeNum", 0) + (on ? -1 : 1);
  return communityJsonReply(communityEnvelope(nullptr), communityDelayOf(state, path));
}

Reply communityCommentDelete(const CommunityStatePtr& state, const nlohmann::json& body,
                             const std::string& path) {
  const std::int64_t id = communityIntOf(body, "commentId");
  nlohmann::json* list = nullptr;
  nlohmann::json* parent = nullptr;
  if (!communityFindComment(state, id, &list, &parent)) return communityRefused("评论不存在");
  // The array can only erase by iterator or position, so the entry is searched again in the list
  // found above. Erasing invalidates the iterator, hence the break.
  for (auto it = list->begin(); it != list->end(); ++it) {
    if (it->value("id", std::int64_t{0}) == id) {
      list->erase(it);
      break;
    }
  }
  // The parent lies in the outer array, so erasing one of its replies leaves the pointer valid.
  // The floor of 0 covers a parent whose count was missing or already 0.
  if (parent) (*parent)["repliesNum"] = std::max(0, parent->value("repliesNum", 0) - 1);
  return communityJsonReply(communityEnvelope(nullptr), communityDelayOf(state, path));
}

Reply communitySetBlackList(const CommunityStatePtr& state, const nlohmann::json& body,
                            const RecordedRequest& request) {
  const std::string author = body.value("authorId", "");
  if (author.empty()) return communityRefused("参数错误");
  // Each viewer has a list of their own, created empty on first use.
  nlohmann::json& list = state->blocked[state->viewer(request)];
  if (!list.is_array()) list = nlohmann::json::array();
  // An isAdd of 1 blocks the author; any other value, or none, lifts the block by removing each
  // entry with that id. The author's id also fills the nickname.
  if (communityIntOf(body, "isAdd") == 1) {
    list.push_back({{"user_id", author}, {"nickname", author}, {"avatar_url", ""}});
  } else {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&author](const nlohmann::json& a) {
                                return a.value("user_id", "") == author;
                              }),
               list.end());
  }
  return communityJsonReply(communityEnvelope(nullptr));
}


// Replies made for a comment: ids far from every other kind.
constexpr std::int64_t kCommunityGeneratedReplyBase = 5000000000;

// Reply 4 of comment 900001 gets id 14000010004: the base, plus 9000010000, plus 4. Each fourth
// reply opens with a mention of the next sender in the table, so reply 4 comes from 10003 and
// mentions 10004.
nlohmann::json communityGeneratedReply(std::int64_t postId, std::int64_t commentId, int n) {
  static const char* const kReplyNames[][2] = {{"10002", "林晓雨"}, {"10003", "陈一鸣"}, {"10004", "周子航"}};
  const auto& who = kReplyNames[n % 3];
  const auto& answered = kReplyNames[(n + 1) % 3];
  std::string content = "第 " + std::to_string(n) + " 条回复";
  if (n % 4 == 0) content = std::string("回复 @[") + answered[0] + ":" + answered[1] + "]：" + content;
  return {{"id", kCommunityGeneratedReplyBase + commentId * 10000 + n},
          {"postId", postId},
          {"content", content},
          {"senderId", who[0]},
          {"senderNickname", who[1]},
          {"senderAvatar", ""},
          {"isVip", 0},
          {"createTime", 1765000000 - n * 30},
          {"likeNum", n % 7},
          {"isLiked", 0},
          {"amountNum", 0},
          {"isReward", 0},
          {"repliesNum", 0}};
}

// The replies of a top-level comment, the generated ones made real on first use.
nlohmann::json* communityRepliesOf(const CommunityStatePtr& state, std::int64_t commentId,
                                   std::int64_t* postOut) {
  nlohmann::json* parent = nullptr;
  nlohmann::json* comment = communityFindComment(state, commentId, nullptr, &parent);
  // Replies have no reply list of their own here, so the id of a reply is treated like an unknown
  // one.
  if (!comment || parent) return nullptr;
  nlohmann::json& replies = (*comment)["replies"];
  if (!replies.is_array()) replies = nlohmann::json::array();
  const std::int64_t postId = comment->value("postId", std::int64_t{0});
  // A count from addGeneratedReplies takes precedence. Otherwise an empty list with a positive
  // repliesNum is filled to match that number, as with the generated comments that claim two.
  // After they have been made and all deleted, repliesNum is back at 0 and nothing is made again.
  int generate = 0;
  if (auto it = state->generatedReplies.find(commentId); it != state->generatedReplies.end()) {
    generate = it->second;
    state->generatedReplies.erase(it);
  } else if (replies.empty()) {
    // A generated comment counts replies it does not carry: they are made here.
    generate = comment->value("repliesNum", 0);
  }
  // New replies follow the stored ones, and repliesNum is set to the real length: 1 stored and 3
  // generated give 4.
  if (generate > 0) {
    for (int n = 1; n <= generate; ++n)
      replies.push_back(communityGeneratedReply(postId, commentId, n));
    (*comment)["repliesNum"] = static_cast<int>(replies.size());
  }
  if (postOut) *postOut = postId;
  return &replies;
}

Reply communityReplyList(const CommunityStatePtr& state, const nlohmann::json& body,
                         const RecordedRequest& request, const std::string& path) {
  const std::int64_t page = communityIntOf(body, "page");
  std::int64_t size = communityIntOf(body, "size");
  if (size <= 0) size = 10;
  if (page < 1) return communityRefused("页码错误");
  std::int64_t postId = 0;
  // Points into the comments map, which the post lookup below does not touch, so it can still be
  // read when the page is built.
  const nlohmann::json* replies = communityRepliesOf(state, communityIntOf(body, "commentId"), &postId);
  if (!replies) return communityRefused("评论不存在");
  std::int64_t boardId = 0;
  // Called for the board id alone. If the post is unknown, boardId stays 0 and the viewer gets no
  // level from a real board.
  communityFindPost(state, postId, &boardId);
  const std::string viewer = state->viewer(request);
  auto level = state->adminLevels.find({viewer, boardId});
  auto board = state->boards.find(boardId);
  int isAdmin = level == state->adminLevels.end() ? 0 : level->second;
  // The board's creator counts as level 100, whatever level was set for them.
  if (board != state->boards.end() && board->second.ba.value("createBy", "") == viewer) isAdmin = 100;
  nlohmann::json out = nlohmann::json::array();
  const auto total = static_cast<std::int64_t>(replies->size());
  for (std::int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i)
    out.push_back((*replies)[static_cast<std::size_t>(i)]);
  return communityJsonReply(communityEnvelope({{"comments", out}, {"isAdmin", isAdmin}}),
                            communityDelayOf(state, path));
}

// A reward: the amount one of `allowed`, once per viewer and record, paid by the viewer.
Reply communityReward(const CommunityStatePtr& state, const RecordedRequest& request,
                      nlohmann::json* record, const std::string& recordKey, double amount,
                      std::initializer_list<double> allowed, const std::string& path) {
  // The callers look the record up and pass null for an unknown id.
  if (!record) return communityRefused("内容不存在");
  // Exact comparison works because the permitted amounts are small whole numbers, which a double
  // holds exactly.
  if (std::find(allowed.begin(), allowed.end(), amount) == allowed.end())
    return communityRefused("投币数量错误");
  const std::string viewer = state->viewer(request);
  // The earlier reward is checked before paying, so a second attempt takes no coins.
  if (state->rewarded.count({viewer, recordKey})) return communityRefused("您已投币");
  // Paying is the last step that can refuse. Only after it succeeds is the reward recorded and the
  // count raised, so a viewer short of coins can try again later.
  if (state->spendCoins && !state->spendCoins(viewer, amount)) return communityRefused("金币余额不足");
  state->rewarded.insert({viewer, recordKey});
  (*record)["isReward"] = 1;
  (*record)["amountNum"] = record->value("amountNum", std::int64_t{0}) + static_cast<std::int64_t>(amount);
  return communityJsonReply(communityEnvelope(nullptr), communityDelayOf(state, path));
}

// A missing or non-numeric amount becomes 0, which none of the reward endpoints permits.
double communityAmountOf(const nlohmann::json& body) {
  auto it = body.find("amount");
  return it != body.end() && it->is_number() ? it->get<double>() : 0.0;
}

Reply communityReport(const CommunityStatePtr& state, const nlohmann::json& body,
                      const std::string& path) {
  const int typ = static_cast<int>(communityIntOf(body, "typ"));
  // Takes typ 1 or 2, a nonzero id and a reason that is not empty; anything else is refused and
  // not recorded.
  if ((typ != 1 && typ != 2) || communityIntOf(body, "id") == 0 ||
      body.value("reason", "").empty())
    return communityRefused("举报参数错误");
  // Keeps the whole body, so tests can check fields this function does not look at.
  state->reports.push_back(body);
  return communityJsonReply(communityEnvelope(nullptr), communityDelayOf(state, path));
}

}  // namespace

CommunityStandin::CommunityStandin(StandinService& service) : state_(std::make_shared<State>()) {
  auto state = state_;
  // The service is captured by reference, which is enough because route is used during
  // construction only. The handlers it registers capture the state pointer instead.
  auto route = [&service, state](const char* path,
                                 std::function<Reply(const nlohmann::json&, const RecordedRequest&)> answer) {
    service.on("POST", path, communityHandler(state, path, std::move(answer)));
  };
  route(kCommunityPostDetailPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    return communityPostDetail(state, b, r, kCommunityPostDetailPath);
  });
  route(kCommunityPostGroupsPath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityPostGroups(state, b, kCommunityPostGroupsPath);
  });
  route(kCommunityPostLikePath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityPostToggle(state, b, "id", "isLiked", "likeNum", kCommunityPostLikePath);
  });
  route(kCommunityPostCollectPath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityPostToggle(state, b, "id", "isCollected", "collectNum",
                               kCommunityPostCollectPath);
  });
  // Pinning names the post by postId rather than id and has no count to keep, hence the null.
  route(kCommunityPostStickyPath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityPostToggle(state, b, "postId", "isSticky", nullptr, kCommunityPostStickyPath);
  });
  route(kCommunityPostDeletePath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    return communityPostDelete(state, b, r);
  });
  route(kCommunityCommentListPath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityCommentList(state, b, kCommunityCommentListPath);
  });
  route(kCommunityCommentPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    return communityAddComment(state, b, r);
  });
  route(kCommunityCommentLikePath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityCommentLike(state, b, kCommunityCommentLikePath);
  });
  route(kCommunityCommentDeletePath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityCommentDelete(state, b, kCommunityCommentDeletePath);
  });
  route(kCommunityBlackListPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    return communitySetBlackList(state, b, r);
  });
  route(kCommunityReplyListPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    return communityReplyList(state, b, r, kCommunityReplyListPath);
  });
  // A comment takes 1 or 2 coins, while a post below takes 2 or 5.
  route(kCommunityCommentRewardPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    const std::int64_t id = communityIntOf(b, "commentId");
    return communityReward(state, r, communityFindComment(state, id), "c" + std::to_string(id),
                           communityAmountOf(b), {1.0, 2.0}, kCommunityCommentRewardPath);
  });
  route(kCommunityPostRewardPath, [state](const nlohmann::json& b, const RecordedRequest& r) {
    const std::int64_t id = communityIntOf(b, "postId");
    return communityReward(state, r, communityFindPost(state, id), "p" + std::to_string(id),
                           communityAmountOf(b), {2.0, 5.0}, kCommunityPostRewardPath);
  });
  route(kCommunityReportPath, [state](const nlohmann::json& b, const RecordedRequest&) {
    return communityReport(state, b, kCommunityReportPath);
  });
  service.on("POST", kCommunityBoardInfoPath,
             communityHandler(state, kCommunityBoardInfoPath,
                              [state](const nlohmann::json& body, const RecordedRequest& r) {
                                return communityBoardInfo(state, body, r);
                              }));
  service.on("POST", kCommunityFollowPath,
             communityHandler(state, kCommunityFollowPath,
                              [state](const nlohmann::json& body, const RecordedRequest& r) {
                                return communityFollow(state, body, r, true);
                              }));
  service.on("POST", kCommunityUnfollowPath,
             communityHandler(state, kCommunityUnfollowPath,
                              [state](const nlohmann::json& body, const RecordedRequest& r) {
                                return communityFollow(state, body, r, false);
                              }));
  service.on("POST", kCommunityBoardsByCreatorPath,
             communityHandler(state, kCommunityBoardsByCreatorPath,
                              [state](const nlohmann::json& body, const RecordedRequest& r) {
                                return communityBoardsByCreator(state, body, r);
                              }));
  service.on("POST", kCommunityPostListPath,
             communityHandler(state, kCommunityPostListPath,
                              [state](const nlohmann::json& body, const RecordedRequest& r) {
                                return communityPostList(state, body, r);
                              }));
}

// Leaves the handlers registered. They own the state jointly, so they go on answering with what
// was last set.
CommunityStandin::~CommunityStandin() = default;

void CommunityStandin::putBoard(nlohmann::json ba, nlohmann::json creator,
                                nlohmann::json managers) {
  // The id has to be read before ba is moved away. A record without one is stored as board 0.
  const std::int64_t id = ba.value("id", std::int64_t{0});
  // An existing board keeps its posts, followers, generated count and delay; the three records
  // given are replaced.
  CommunityStandinBoard& board = state_->boards[id];
  board.ba = std::move(ba);
  board.creator = std::move(creator);
  board.managers = std::move(managers);
}

// Appends behind the posts already there. A board not put yet gets an entry that putBoard
// completes later; it needs that ba record before it can be served.
void CommunityStandin::addPosts(std::int64_t boardId, const std::vector<nlohmann::json>& posts) {
  auto& list = state_->boards[boardId].posts;
  list.insert(list.end(), posts.begin(), posts.end());
}

// Counts add up: 10 and then 5 give posts 1 to 15. The total has to stay below 100000, since post
// 100000 of board 7 would have id 800000, which belongs to board 8.
void CommunityStandin::addGeneratedPosts(std::int64_t boardId, int count) {
  state_->boards[boardId].generated += count;
}

// Replaces the stored list but leaves a pending generated count alone; those comments are appended
// on first use.
void CommunityStandin::putComments(std::int64_t postId, nlohmann::json comments) {
  state_->comments[postId] = std::move(comments);
}

void CommunityStandin::addGeneratedComments(std::int64_t postId, int count) {
  state_->generatedComments[postId] += count;
}

void CommunityStandin::putPostGroups(std::int64_t postId, nlohmann::json groups) {
  state_->postGroups[postId] = std::move(groups);
}

void CommunityStandin::setAdminLevel(const std::string& userId, std::int64_t boardId, int level) {
  state_->adminLevels[{userId, boardId}] = level;
}

void CommunityStandin::setShareLink(std::int64_t postId, const std::string& text) {
  state_->shareLinks[postId] = text;
}

// Read by the endpoints that answer through communityDelayOf. The board info and the post list
// have delays of their own, set below.
void CommunityStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

// Returns a copy, or null for an unknown id. Asking for a generated post keeps it in the state,
// although the method is const.
nlohmann::json CommunityStandin::post(std::int64_t postId) const {
  const nlohmann::json* p = communityFindPost(state_, postId);
  return p ? *p : nlohmann::json();
}

// Builds pending generated comments just as a request would, so the copy returned shows what the
// endpoints serve.
nlohmann::json CommunityStandin::comments(std::int64_t postId) const {
  return communityCommentsOf(state_, postId);
}

nlohmann::json CommunityStandin::blockedAuthors(const std::string& userId) const {
  auto it = state_->blocked.find(userId);
  return it == state_->blocked.end() ? nlohmann::json::array() : it->second;
}

void CommunityStandin::putBoardGroups(std::int64_t boardId, nlohmann::json groups) {
  state_->boardGroups[boardId] = std::move(groups);
}

std::string CommunityStandin::viewerOf(const RecordedRequest& request) const {
  return state_->viewer(request);
}

// Puts the post ahead of the stored ones, so it leads the list apart from pinned posts.
void CommunityStandin::insertPost(std::int64_t boardId, nlohmann::json post) {
  auto& posts = state_->boards[boardId].posts;
  posts.insert(posts.begin(), std::move(post));
}

bool CommunityStandin::updatePost(std::int64_t postId, const nlohmann::json& fields) {
  nlohmann::json* post = communityFindPost(state_, postId);
  if (!post) return false;
  // Overwrites the top-level fields given and keeps the rest. The argument must be a JSON map, or
  // update() throws.
  post->update(fields);
  return true;
}

// The new object is built on the same state pointer, so both work on the same records as the
// handlers.
std::shared_ptr<CommunityStandin> CommunityStandin::sharedHandle() const {
  return std::shared_ptr<CommunityStandin>(new CommunityStandin(state_));
}

void CommunityStandin::putDrafts(const std::string& userId, nlohmann::json drafts) {
  state_->drafts[userId] = std::move(drafts);
}

void CommunityStandin::putRewards(const std::string& userId, nlohmann::json rewards) {
  state_->rewards[userId] = std::move(rewards);
}

void CommunityStandin::putBlockedAuthors(const std::string& userId, nlohmann::json authors) {
  state_->blocked[userId] = std::move(authors);
}

void CommunityStandin::setCode(const std::string& path, int code, const std::string& msg) {
  // The success code removes the refusal, so the endpoint runs normally again.
  if (code == kCommunitySuccess) {
    state_->refusals.erase(path);
  } else {
    state_->refusals[path] = CommunityRefusal{code, msg};
  }
}

void CommunityStandin::setFailing(const std::string& path, bool failing) {
  if (failing) {
    state_->failing.insert(path);
  } else {
    state_->failing.erase(path);
  }
}

void CommunityStandin::setBoardInfoDelay(std::int64_t boardId, std::chrono::milliseconds delay) {
  state_->boards[boardId].infoDelay = delay;
}

void CommunityStandin::setPostListDelay(std::chrono::milliseconds delay) {
  state_->postListDelay = delay;
}

// An empty function returns to reading the user id from the token header.
void CommunityStandin::setViewerOf(std::function<std::string(const RecordedRequest&)> viewerOf) {
  state_->viewerOf = std::move(viewerOf);
}

// Adds to the pending count, so two calls before the replies are built add up.
void CommunityStandin::addGeneratedReplies(std::int64_t commentId, int count) {
  state_->generatedReplies[commentId] += count;
  // The comment lists count them at once; they are made when first asked for.
  nlohmann::json* parent = nullptr;
  // Corrects the count of a top-level comment that already exists: 2 stored replies and 3 pending
  // give 5. A generated comment not built yet is not found here, and its count is set when the
  // replies are made.
  if (nlohmann::json* comment = communityFindComment(state_, commentId, nullptr, &parent);
      comment && !parent) {
    const auto& replies = comment->value("replies", nlohmann::json::array());
    (*comment)["repliesNum"] = static_cast<int>(replies.size()) + state_->generatedReplies[commentId];
  }
}

void CommunityStandin::setCoinSpender(
    std::function<bool(const std::string& userId, double amount)> spend) {
  state_->spendCoins = std::move(spend);
}

// Holds accepted reports alone, in the order they arrived.
std::vector<nlohmann::json> CommunityStandin::reports() const { return state_->reports; }

bool CommunityStandin::follows(const std::string& userId, std::int64_t boardId) const {
  auto it = state_->boards.find(boardId);
  return it != state_->boards.end() && it->second.followers.count(userId) > 0;
}

std::vector<int> CommunityStandin::postPagesAsked(std::int64_t boardId) const {
  auto it = state_->pagesAsked.find(boardId);
  return it == state_->pagesAsked.end() ? std::vector<int>{} : it->second;
}

// Unlike the methods that add posts, this creates no board. A changed memberNum becomes the new
// base to which followers are added, while postNum and isFollowed are worked out afresh for each
// answer.
bool CommunityStandin::updateBoard(std::int64_t boardId, const nlohmann::json& fields) {
  auto it = state_->boards.find(boardId);
  if (it == state_->boards.end()) return false;
  it->second.ba.update(fields);
  return true;
}

nlohmann::json CommunityStandin::drafts(const std::string& userId) const {
  auto it = state_->drafts.find(userId);
  // A missing entry and one that is not a list both read as an empty list, so callers can loop
  // over the result.
  return it == state_->drafts.end() || !it->second.is_array() ? nlohmann::json::array()
                                                              : it->second;
}

// Goes through the boards in id order and leaves out generated posts, even those kept after a
// lookup.
std::vector<nlohmann::json> CommunityStandin::storedPosts() const {
  std::vector<nlohmann::json> out;
  for (const auto& [id, board] : state_->boards) out.insert(out.end(), board.posts.begin(), board.posts.end());
  return out;
}

}  // namespace standin
