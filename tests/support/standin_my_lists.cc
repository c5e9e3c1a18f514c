#include "tests/support/standin_my_lists.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kMyListsSuccess = 1;
constexpr int kMyListsRefused = 0;
constexpr int kMyListsDefaultSize = 10;
// Generated own posts: every 7th a draft, every 11th rejected by review, every 4th rich text.
constexpr int kMyListsDraftEvery = 7;
constexpr int kMyListsRejectedEvery = 11;
constexpr int kMyListsGroupEvery = 5;
// Time base in seconds: generated posts and demo rewards are dated by subtracting from it, so
// higher numbers are older.
constexpr std::int64_t kMyListsFirstTime = 1765000000;

struct MyListsRefusal {
  int code = kMyListsRefused;
  std::string msg;
};

// A recipe rather than rows: post n has id idBase + n, for n from 1 to count. The default count of
// 0 is what a user without generated posts gets.
struct MyListsGenerated {
  int count = 0;
  std::int64_t idBase = 0;
  bool drafts = true;
};

}  // namespace

struct MyListsStandin::State {
  // Shared ownership keeps the community data alive for as long as a handler holds this state.
  std::shared_ptr<CommunityStandin> community;
  std::map<std::string, nlohmann::json> myPosts;
  std::map<std::string, MyListsGenerated> generated;
  std::map<std::string, nlohmann::json> collected;
  // Keyed by user and record type, "post" or "comment".
  std::map<std::pair<std::string, std::string>, nlohmann::json> rewards;
  std::map<std::string, MyListsRefusal> refusals;
  std::set<std::string> failing;
  std::map<std::string, std::chrono::milliseconds> delays;
};

namespace {

using MyListsStatePtr = std::shared_ptr<MyListsStandin::State>;

// Gives the fallback for a missing key and for any value that is not a JSON integer, so the string
// "2" counts as absent.
std::int64_t myListsInt(const nlohmann::json& body, const char* key, std::int64_t fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

// Depends only on its arguments, so the same row comes out the same on every page request. For n =
// 35 the text is plain (35 % 4 is 3), the time is 21000 seconds before the base, and the post is a
// draft if drafts are on (35 % 7 is 0), in a group (35 % 5 is 0) and not rejected (35 % 11 is 2).
nlohmann::json myListsGeneratedPost(const MyListsGenerated& g, const std::string& user, int n) {
  const int kind = n % 4;
  std::string content;
  int contentType = 1;
  if (kind == 1) {
    contentType = 2;
    content = "## 第 " + std::to_string(n) + " 篇\n\n- Markdown 列表";
  } else if (kind == 2) {
    contentType = 3;
    // The insert operations are dumped to text, because content is a string for all three content
    // types.
    content = nlohmann::json::array({{{"insert", "富文本第 " + std::to_string(n) + " 篇，"}},
                                     {{"insert", {{"image", "https://cdn.test/p.png"}}}},
                                     {{"insert", "含图片与换行\n"}}})
                  .dump();
  } else {
    content = "这是我的第 " + std::to_string(n) + " 篇文章。\n第二行";
  }
  nlohmann::json post = {{"id", g.idBase + n},
                         {"title", "我的文章 " + std::to_string(n)},
                         {"content", content},
                         {"contentType", contentType},
                         {"senderId", user},
                         {"senderNickname", "演示用户"},
                         {"createTime", kMyListsFirstTime - static_cast<std::int64_t>(n) * 600},
                         {"isLiked", n % 3 == 0 ? "1" : "0"},
                         {"likeNum", n % 40},
                         {"commentNum", n % 17},
                         {"group", {{"id", 0}}}};
  // The draft and rejected marks are independent, so n = 77 carries both when drafts are on.
  // Without a mark the key is left out rather than set to 0.
  if (g.drafts && n % kMyListsDraftEvery == 0) post["isDraft"] = 1;
  if (n % kMyListsRejectedEvery == 0) post["auditStatus"] = 1;
  if (n % kMyListsGroupEvery == 0) {
    post["group"] = {{"id", n},
                     {"groupId", "200001"},
                     {"name", "产品讨论组"},
                     {"avatarUrl", ""},
                     {"introduction", "新功能与版本计划"}};
  }
  return post;
}

// Rows [from, from + size) of a list made of `fixed` and then `generatedCount` made ones.
template <class Make>
nlohmann::json myListsSlice(const std::vector<nlohmann::json>& fixed, int generatedCount,
                            std::int64_t from, std::int64_t size, Make make) {
  nlohmann::json rows = nlohmann::json::array();
  const std::int64_t total = static_cast<std::int64_t>(fixed.size()) + generatedCount;
  // Clamping to the total gives a short last page, and a page past the end gives an empty array.
  for (std::int64_t i = from; i < std::min(total, from + size); ++i) {
    if (i < static_cast<std::int64_t>(fixed.size())) {
      rows.push_back(fixed[static_cast<std::size_t>(i)]);
    } else {
      // Generated rows are numbered from 1, right after the fixed ones. With 3 fixed rows, from 2
      // and size 2, the page holds fixed[2] and then make(1).
      rows.push_back(make(static_cast<int>(i - static_cast<std::int64_t>(fixed.size())) + 1));
    }
  }
  return rows;
}

// Sets the order of the own-post list: the editor's drafts, then stored posts sent by the user,
// then the posts put in by a test. Generated posts follow all of these in the slice.
std::vector<nlohmann::json> myListsOwnFixed(const MyListsStatePtr& state, const std::string& user) {
  std::vector<nlohmann::json> out;
  // Taken by value, so the added mark and the fallback time stay out of the community's own data.
  for (nlohmann::json draft : state->community->drafts(user)) {
    draft["isDraft"] = 1;
    if (!draft.contains("createTime")) draft["createTime"] = kMyListsFirstTime;
    out.push_back(std::move(draft));
  }
  for (const nlohmann::json& post : state->community->storedPosts()) {
    if (post.value("senderId", "") == user) out.push_back(post);
  }
  if (auto it = state->myPosts.find(user); it != state->myPosts.end())
    for (const auto& p : it->second) out.push_back(p);
  return out;
}

std::vector<nlohmann::json> myListsCollectedFixed(const MyListsStatePtr& state,
                                                  const std::string& user) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& post : state->community->storedPosts()) {
    // This flag sits on the stored post itself and is not tied to the user argument; only the rows
    // added below are kept per user.
    if (post.value("isCollected", 0) == 1) out.push_back(post);
  }
  if (auto it = state->collected.find(user); it != state->collected.end())
    for (const auto& p : it->second) out.push_back(p);
  return out;
}

nlohmann::json myListsAnswer(const MyListsStatePtr& state, const std::string& path,
                             const nlohmann::json& body, const std::string& user) {
  const std::int64_t page = myListsInt(body, "page", 0);
  const std::int64_t size = myListsInt(body, "size", kMyListsDefaultSize);
  // Pages count from 1. A missing page reads as 0 and is refused here, while a missing size falls
  // back to 10. Page 3 of size 10 starts at row 20.
  if (page < 1 || size < 1) return {{"code", kMyListsRefused}, {"msg", "页码错误"}, {"data", nullptr}};
  const std::int64_t from = (page - 1) * size;
  nlohmann::json data;
  if (path == kMyPostListPath) {
    // Indexing adds a default entry for an unknown user, whose count of 0 yields no generated
    // rows.
    const MyListsGenerated g = state->generated[user];
    data["posts"] = myListsSlice(myListsOwnFixed(state, user), g.count, from, size,
                                 [&](int n) { return myListsGeneratedPost(g, user, n); });
  } else if (path == kCollectedPostListPath) {
    // With a generated count of 0 the maker is never called; it is there only to satisfy the
    // template. The same holds for the rewards and blocked authors below.
    data["posts"] = myListsSlice(myListsCollectedFixed(state, user), 0, from, size,
                                 [](int) { return nlohmann::json(); });
  } else if (path == kRewardRecordPath) {
    const std::string typ = body.value("typ", "");
    if (typ != "post" && typ != "comment")
      return {{"code", kMyListsRefused}, {"msg", "类型错误"}, {"data", nullptr}};
    // A user without records gets a null value here, which iterates as empty, so the answer is a
    // success with an empty list.
    const nlohmann::json& all = state->rewards[{user, typ}];
    std::vector<nlohmann::json> rows(all.begin(), all.end());
    data["rewards"] = myListsSlice(rows, 0, from, size, [](int) { return nlohmann::json(); });
  } else {
    // Held in a named value so that begin and end below come from the same object.
    const nlohmann::json all = state->community->blockedAuthors(user);
    std::vector<nlohmann::json> rows(all.begin(), all.end());
    data["list"] = myListsSlice(rows, 0, from, size, [](int) { return nlohmann::json(); });
  }
  return {{"code", kMyListsSuccess}, {"msg", "success"}, {"data", data}};
}

// Captures the state by shared pointer and looks everything up per request, so a setter called
// after registration affects the next request.
Handler myListsHandler(MyListsStatePtr state, std::string path) {
  return [state, path](const RecordedRequest& request) {
    // Parsing with exceptions off turns malformed text into a discarded value, which fails the
    // object check just as an array or a number does. That reply goes out before the delay is
    // looked up, so it carries none.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    auto delay = state->delays.find(path);
    const std::chrono::milliseconds wait =
        delay == state->delays.end() ? std::chrono::milliseconds(0) : delay->second;
    // Failing is tested before refusals, so a path with both set answers the server error. The
    // configured delay applies to this reply too.
    if (state->failing.count(path)) return Reply{.status = kServerError, .body = "", .delay = wait};
    nlohmann::json doc;
    // A refusal replaces the whole answer, so the page and type checks are not reached. It travels
    // in the JSON envelope, with no HTTP error status set here.
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      doc = {{"code", it->second.code}, {"msg", it->second.msg}, {"data", nullptr}};
    } else {
      doc = myListsAnswer(state, path, body, state->community->viewerOf(request));
    }
    return Reply{.body = doc.dump(), .delay = wait};
  };
}

}  // namespace

MyListsStandin::MyListsStandin(StandinService& service, const CommunityStandin& community)
    : state_(std::make_shared<State>()) {
  // Takes a shared handle instead of keeping the reference, so the handlers do not depend on the
  // lifetime of the caller's object.
  state_->community = community.sharedHandle();
  for (const char* path :
       {kMyPostListPath, kCollectedPostListPath, kRewardRecordPath, kBlockedAuthorListPath})
    service.on("POST", path, myListsHandler(state_, path));
}

MyListsStandin::~MyListsStandin() = default;

void MyListsStandin::putMyPosts(const std::string& userId, nlohmann::json posts) {
  state_->myPosts[userId] = std::move(posts);
}

void MyListsStandin::addGeneratedMyPosts(const std::string& userId, int count,
                                         std::int64_t idBase, bool drafts) {
  // Replaces the user's earlier recipe rather than adding to it.
  state_->generated[userId] = MyListsGenerated{count, idBase, drafts};
}

void MyListsStandin::putCollectedPosts(const std::string& userId, nlohmann::json posts) {
  state_->collected[userId] = std::move(posts);
}

void MyListsStandin::putRewardRecords(const std::string& userId, const std::string& typ,
                                      nlohmann::json records) {
  state_->rewards[{userId, typ}] = std::move(records);
}

// The success code clears the refusal and ignores msg; any other code replaces the one stored for
// that path.
void MyListsStandin::setCode(const std::string& path, int code, const std::string& msg) {
  if (code == kMyListsSuccess) {
    state_->refusals.erase(path);
  } else {
    state_->refusals[path] = MyListsRefusal{code, msg};
  }
}

void MyListsStandin::setFailing(const std::string& path, bool failing) {
  if (failing) {
    state_->failing.insert(path);
  } else {
    state_->failing.erase(path);
  }
}

void MyListsStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

namespace {

// The comment flag picks the shape: a comment reward carries the text and its post's id under
// "comment", a post reward carries the id and title under "post". Each step of n dates the record
// one hour earlier.
nlohmann::json myListsDemoReward(const std::string& nickname, double amount, std::int64_t postId,
                                 const std::string& text, bool comment, int n) {
  nlohmann::json r = {{"sender", {{"avatar_url", ""}, {"nickname", nickname}}},
                      {"createTime", kMyListsFirstTime - n * 3600},
                      {"recvAmount", amount}};
  if (comment) {
    r["comment"] = {{"content", text}, {"postId", postId}};
  } else {
    r["post"] = {{"id", postId}, {"title", text}};
  }
  return r;
}

}  // namespace

void installMyListsDemo(StandinService& service, const CommunityStandin& community) {
  // The handlers keep the state; the object itself may go.
  MyListsStandin lists(service, community);
  // The long board's generated posts, so each of these rows opens a real post page; the
  // drafts are the editor's, which reopen in it.
  constexpr std::int64_t kDemoLongBoardIds = 4 * 100000;
  // Gives ids 400001 to 410000. With drafts off, every 7th post stays unmarked, though every 11th
  // is still marked rejected.
  lists.addGeneratedMyPosts(kDemoUserId, 10000, kDemoLongBoardIds, false);
  // Comes before the generated posts in the list, and its time, 120 seconds before the base, is
  // also newer than the first generated one at 600.
  lists.putMyPosts(kDemoUserId,
                   nlohmann::json::array({{{"id", 7},
                                           {"title", "被退回的文章"},
                                           {"content", "友善交流，问题请附上版本号与系统。"},
                                           {"contentType", 1},
                                           {"senderNickname", kDemoUserName},
                                           {"createTime", kMyListsFirstTime - 120},
                                           {"auditStatus", 1},
                                           {"likeNum", 0},
                                           {"commentNum", 0}}}));
  std::vector<nlohmann::json> collected;
  for (std::int64_t id : {2, 11, 21}) {
    nlohmann::json post = community.post(id);
    // An id the community does not hold is skipped, so the collected list may be shorter than the
    // ids given.
    if (post.is_null()) continue;
    post["isCollected"] = 1;
    collected.push_back(std::move(post));
  }
  lists.putCollectedPosts(kDemoUserId, collected);
  const std::string longText =
      "写得很详细，照着步骤一步一步做下来终于把托盘图标的问题解决了，"
      "另外补充一点：在 KDE 上需要重新登录一次才会生效，希望对后来的人有帮助。"
      "顺便问一下作者，GNOME 的扩展版本有要求吗？";
  lists.putRewardRecords(
      kDemoUserId, "post",
      nlohmann::json::array({myListsDemoReward("林晓雨", 5, 2, "快捷键一览", false, 1),
                             myListsDemoReward("陈一鸣", 2, 5, "来自产品讨论组的多行标题", false, 2),
                             myListsDemoReward("系统", -2, 3, "新版本的富文本说明", false, 3),
                             myListsDemoReward("周子航", 0, 1, "置顶：板块公约", false, 4)}));
  // Covers positive, negative and zero amounts, and doubles the long text in one row to give a
  // much longer comment.
  lists.putRewardRecords(
      kDemoUserId, "comment",
      nlohmann::json::array({myListsDemoReward("陈一鸣", 2, 2, "很实用，已收藏", true, 1),
                             myListsDemoReward("周子航", 1, 4, longText, true, 2),
                             myListsDemoReward("林晓雨", -1, 2, longText + longText, true, 3),
                             myListsDemoReward("王芳", 0, 6, "谢谢分享", true, 4)}));
}

}  // namespace standin
