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

struct CommunityStandinBoard {
  nlohmann::json ba;
  nlohmann::json creator;
  nlohmann::json managers;
  std::vector<nlohmann::json> posts;
  int generated = 0;
  std::set<std::string> followers;
  std::chrono::milliseconds infoDelay{0};
};

struct CommunityRefusal {
  int code = kCommunityRefused;
  std::string msg;
};

}  // namespace

struct CommunityStandin::State {
  std::map<std::int64_t, CommunityStandinBoard> boards;
  std::map<std::int64_t, nlohmann::json> comments;
  std::map<std::int64_t, nlohmann::json> boardGroups;
  std::map<std::string, nlohmann::json> drafts;
  std::map<std::string, nlohmann::json> rewards;
  std::map<std::string, nlohmann::json> blocked;
  std::map<std::string, CommunityRefusal> refusals;
  std::set<std::string> failing;
  std::chrono::milliseconds postListDelay{0};
  std::function<std::string(const RecordedRequest&)> viewerOf;
  std::map<std::int64_t, std::vector<int>> pagesAsked;

  std::string viewer(const RecordedRequest& request) const {
    return viewerOf ? viewerOf(request) : request.header("token");
  }
};

namespace {

using CommunityStatePtr = std::shared_ptr<CommunityStandin::State>;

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
  return [state, path, answer](const RecordedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    if (state->failing.count(path)) return Reply{.status = kServerError, .body = ""};
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      return communityJsonReply(
          {{"code", it->second.code}, {"msg", it->second.msg}, {"data", nullptr}});
    }
    return answer(body, request);
  };
}

std::int64_t communityIntOf(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

Reply communityRefused(const std::string& msg) {
  return communityJsonReply({{"code", kCommunityRefused}, {"msg", msg}, {"data", nullptr}});
}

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

bool communityVisibleTo(const CommunityStandinBoard& board, const std::string& viewer) {
  return board.ba.value("visibleRange", 0) != 1 || board.ba.value("createBy", "") == viewer;
}

Reply communityBoardInfo(const CommunityStatePtr& state, const nlohmann::json& body,
                         const RecordedRequest& request) {
  auto it = state->boards.find(communityIntOf(body, "id"));
  const std::string viewer = state->viewer(request);
  if (it == state->boards.end() || !communityVisibleTo(it->second, viewer))
    return communityRefused("板块不存在");
  const CommunityStandinBoard& board = it->second;
  nlohmann::json data = {{"ba", communityBoardAsSeenBy(board, viewer)}};
  if (!board.creator.is_null()) data["baCreater"] = board.creator;
  if (!board.managers.is_null()) data["baMangers"] = board.managers;
  return communityJsonReply(communityEnvelope(data), board.infoDelay);
}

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
  state->pagesAsked[boardId].push_back(static_cast<int>(page));
  auto it = state->boards.find(boardId);
  if (it == state->boards.end() || !communityVisibleTo(it->second, state->viewer(request)))
    return communityRefused("板块不存在");
  if (page < 1) return communityRefused("页码错误");
  const CommunityStandinBoard& board = it->second;
  // Pinned posts first, then the order they were put in, then the generated ones.
  std::vector<const nlohmann::json*> ordered;
  for (const auto& post : board.posts) {
    if (post.value("isSticky", 0) != 0) ordered.push_back(&post);
  }
  for (const auto& post : board.posts) {
    if (post.value("isSticky", 0) == 0) ordered.push_back(&post);
  }
  const std::int64_t total = static_cast<std::int64_t>(ordered.size()) + board.generated;
  nlohmann::json posts = nlohmann::json::array();
  for (std::int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i) {
    if (i < static_cast<std::int64_t>(ordered.size())) {
      posts.push_back(*ordered[static_cast<std::size_t>(i)]);
    } else {
      posts.push_back(communityGeneratedPost(boardId, static_cast<int>(i - ordered.size()) + 1));
    }
  }
  return communityJsonReply(communityEnvelope({{"posts", posts}}), state->postListDelay);
}

}  // namespace

CommunityStandin::CommunityStandin(StandinService& service) : state_(std::make_shared<State>()) {
  auto state = state_;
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

CommunityStandin::~CommunityStandin() = default;

void CommunityStandin::putBoard(nlohmann::json ba, nlohmann::json creator,
                                nlohmann::json managers) {
  const std::int64_t id = ba.value("id", std::int64_t{0});
  CommunityStandinBoard& board = state_->boards[id];
  board.ba = std::move(ba);
  board.creator = std::move(creator);
  board.managers = std::move(managers);
}

void CommunityStandin::addPosts(std::int64_t boardId, const std::vector<nlohmann::json>& posts) {
  auto& list = state_->boards[boardId].posts;
  list.insert(list.end(), posts.begin(), posts.end());
}

void CommunityStandin::addGeneratedPosts(std::int64_t boardId, int count) {
  state_->boards[boardId].generated += count;
}

void CommunityStandin::putComments(std::int64_t postId, nlohmann::json comments) {
  state_->comments[postId] = std::move(comments);
}

void CommunityStandin::putBoardGroups(std::int64_t boardId, nlohmann::json groups) {
  state_->boardGroups[boardId] = std::move(groups);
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

void CommunityStandin::setViewerOf(std::function<std::string(const RecordedRequest&)> viewerOf) {
  state_->viewerOf = std::move(viewerOf);
}

bool CommunityStandin::follows(const std::string& userId, std::int64_t boardId) const {
  auto it = state_->boards.find(boardId);
  return it != state_->boards.end() && it->second.followers.count(userId) > 0;
}

std::vector<int> CommunityStandin::postPagesAsked(std::int64_t boardId) const {
  auto it = state_->pagesAsked.find(boardId);
  return it == state_->pagesAsked.end() ? std::vector<int>{} : it->second;
}

}  // namespace standin
