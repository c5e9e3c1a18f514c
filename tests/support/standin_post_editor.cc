#include "tests/support/standin_post_editor.h"

#include <map>
#include <set>
#include <utility>

#include "tests/support/demo_data.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kEditorStandinSuccess = 1;
constexpr int kEditorStandinRefused = 0;
// Both counters are raised before use: the first new draft is 7001 and the first post 880001. Id
// 7000 itself stays free for the demo's draft.
constexpr std::int64_t kFirstEditorDraftId = 7000;
constexpr std::int64_t kFirstEditorPostId = 880000;
constexpr std::int64_t kEditorStandinNow = 1765000000;

struct EditorStandinRefusal {
  int code = kEditorStandinRefused;
  std::string msg;
};

}  // namespace

struct PostEditorStandin::State {
  std::shared_ptr<CommunityStandin> community;
  // user -> draft id -> draft
  std::map<std::string, std::map<std::int64_t, nlohmann::json>> drafts;
  std::map<std::string, nlohmann::json> authors;
  // Refusals, failing and delays are keyed by route path, which must equal the registered path
  // exactly; an entry for another path has no effect.
  std::map<std::string, EditorStandinRefusal> refusals;
  std::set<std::string> failing;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::int64_t nextDraftId = kFirstEditorDraftId;
  std::int64_t nextPostId = kFirstEditorPostId;

  // The user's drafts as the list of own posts shows them.
  void listDrafts(const std::string& user) {
    // Passes the full list rather than a change, so it has to run after each edit of drafts or the
    // community keeps stale entries. The map yields the drafts by ascending id, and a user without
    // drafts gets an empty array.
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, d] : drafts[user]) list.push_back(d);
    community->putDrafts(user, std::move(list));
  }
};

namespace {

using EditorStatePtr = std::shared_ptr<PostEditorStandin::State>;

// Gives 0 for a key that is missing, null or not an integer, so the string "7001" also reads as 0.
// Callers take 0 as "no id given".
std::int64_t editorStandinInt(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::string editorStandinText(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Reply editorStandinRefused(const std::string& msg) {
  return Reply{.body = jsonEnvelope(nullptr, kEditorStandinRefused, msg)};
}

Reply editorCreatePost(const EditorStatePtr& state, const nlohmann::json& body,
                       const std::string& user) {
  const std::int64_t boardId = editorStandinInt(body, "baId");
  const std::string title = editorStandinText(body, "title");
  // Both checks come before an id is taken, so a refused request uses up no number and leaves its
  // draft in place.
  if (boardId == 0) return editorStandinRefused("请选择板块");
  if (title.empty()) return editorStandinRefused("请输入标题");
  // Without stored author fields the empty object makes the defaults below apply: the user id as
  // nickname, no avatar and isVip 0.
  const nlohmann::json author =
      state->authors.count(user) ? state->authors[user] : nlohmann::json::object();
  const std::int64_t id = ++state->nextPostId;
  nlohmann::json post = {{"id", id},
                         {"baId", boardId},
                         {"title", title},
                         {"content", editorStandinText(body, "content")},
                         {"contentType", editorStandinInt(body, "contentType")},
                         {"senderId", user},
                         {"senderNickname", author.value("senderNickname", user)},
                         {"senderAvatar", author.value("senderAvatar", "")},
                         {"isVip", author.value("isVip", 0)},
                         {"createTime", kEditorStandinNow},
                         {"createTimeText", "刚刚"},
                         {"likeNum", 0},
                         {"isLiked", 0},
                         {"collectNum", 0},
                         {"isCollected", 0},
                         {"amountNum", 0},
                         {"isReward", 0},
                         {"isSticky", 0},
                         {"commentNum", 0},
                         {"group", nullptr}};
  state->community->insertPost(boardId, std::move(post));
  // The draft goes after the post is in. The search covers this user's drafts alone, and an
  // unknown id is ignored.
  if (const std::int64_t draft = editorStandinInt(body, "draftId"); draft != 0) {
    state->drafts[user].erase(draft);
    state->listDrafts(user);
  }
  return Reply{.body = jsonEnvelope({{"id", id}})};
}

Reply editorSaveDraft(const EditorStatePtr& state, const nlohmann::json& body,
                      const std::string& user) {
  std::int64_t id = editorStandinInt(body, "draftId");
  auto& mine = state->drafts[user];
  // An id sent by the client must be one of this user's current drafts, so a cancelled or
  // published draft is not brought back by a late save. Id 0 asks for a new draft.
  if (id != 0 && !mine.count(id)) return editorStandinRefused("草稿不存在");
  if (id == 0) id = ++state->nextDraftId;
  // Replaces the whole draft: a field missing from the request becomes "" or 0 instead of keeping
  // its old value. A first save with draftId 0 answers 7001; saving again with 7001 overwrites
  // that entry under the same id.
  mine[id] = {{"id", id},
              {"baId", editorStandinInt(body, "baId")},
              {"title", editorStandinText(body, "title")},
              {"content", editorStandinText(body, "content")},
              {"contentType", editorStandinInt(body, "contentType")},
              {"isDraft", 1},
              {"createTimeText", "刚刚"}};
  state->listDrafts(user);
  return Reply{.body = jsonEnvelope({{"id", id}})};
}

Reply editorCancelDraft(const EditorStatePtr& state, const nlohmann::json& body,
                        const std::string& user) {
  // Cancelling a draft that does not exist still succeeds.
  state->drafts[user].erase(editorStandinInt(body, "draftId"));
  state->listDrafts(user);
  return Reply{.body = jsonEnvelope(nullptr)};
}

Reply editorGetDraft(const EditorStatePtr& state, const nlohmann::json& body,
                     const std::string& user) {
  auto& mine = state->drafts[user];
  auto it = mine.find(editorStandinInt(body, "draftId"));
  if (it == mine.end()) return editorStandinRefused("草稿不存在");
  return Reply{.body = jsonEnvelope({{"post", it->second}})};
}

Reply editorEditPost(const EditorStatePtr& state, const nlohmann::json& body,
                     const std::string& user) {
  const std::int64_t postId = editorStandinInt(body, "postId");
  const nlohmann::json post = state->community->post(postId);
  if (post.is_null()) return editorStandinRefused("文章不存在");
  // Must follow the null test above, since value() throws on a null post.
  if (post.value("senderId", "") != user) return editorStandinRefused("无权编辑");
  // Passes just these three fields; a title or content missing from the request is written as
  // empty text. The board id in a request is not read.
  state->community->updatePost(postId, {{"title", editorStandinText(body, "title")},
                                        {"content", editorStandinText(body, "content")},
                                        {"contentType", editorStandinInt(body, "contentType")}});
  return Reply{.body = jsonEnvelope(nullptr)};
}

}  // namespace

PostEditorStandin::PostEditorStandin(StandinService& service, const CommunityStandin& community)
    : state_(std::make_shared<State>()) {
  state_->community = community.sharedHandle();
  auto state = state_;
  using Answer = Reply (*)(const EditorStatePtr&, const nlohmann::json&, const std::string&);
  const std::pair<const char*, Answer> routes[] = {
      {kPostCreatePath, &editorCreatePost},     {kPostCreateDraftPath, &editorSaveDraft},
      {kPostCancelDraftPath, &editorCancelDraft}, {kPostGetDraftPath, &editorGetDraft},
      {kPostEditPath, &editorEditPost},
  };
  for (const auto& route : routes) {
    // Captured by value below, because the handler runs after the loop and the constructor have
    // ended.
    const std::string key = route.first;
    const Answer answer = route.second;
    service.on("POST", key, [state, key, answer](const RecordedRequest& request) {
      std::chrono::milliseconds delay{0};
      if (auto d = state->delays.find(key); d != state->delays.end()) delay = d->second;
      // Failure beats refusal, and refusal beats the normal answer: with both set for a path the
      // client gets the server error. Either one returns before the path's function runs, so
      // drafts and posts stay as they were. The delay applies in all three cases.
      if (state->failing.count(key)) return Reply{.status = kServerError, .delay = delay};
      if (auto r = state->refusals.find(key); r != state->refusals.end()) {
        return Reply{.body = jsonEnvelope(nullptr, r->second.code, r->second.msg), .delay = delay};
      }
      const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      Reply reply = answer(state, body.is_object() ? body : nlohmann::json::object(),
                           state->community->viewerOf(request));
      reply.delay = delay;
      return reply;
    });
  }
}

PostEditorStandin::~PostEditorStandin() = default;

void PostEditorStandin::putDraft(const std::string& userId, nlohmann::json draft) {
  // Read before the draft is moved into the map. Use ids up to 7000 here, since saves number new
  // drafts from 7001 and would replace an entry with the same id.
  const std::int64_t id = editorStandinInt(draft, "id");
  draft["isDraft"] = 1;
  state_->drafts[userId][id] = std::move(draft);
  state_->listDrafts(userId);
}

nlohmann::json PostEditorStandin::draft(const std::string& userId, std::int64_t draftId) const {
  auto user = state_->drafts.find(userId);
  if (user == state_->drafts.end()) return nullptr;
  auto it = user->second.find(draftId);
  return it == user->second.end() ? nlohmann::json() : it->second;
}

std::size_t PostEditorStandin::draftCount(const std::string& userId) const {
  auto user = state_->drafts.find(userId);
  return user == state_->drafts.end() ? 0 : user->second.size();
}

void PostEditorStandin::putAuthor(const std::string& userId, nlohmann::json author) {
  state_->authors[userId] = std::move(author);
}

void PostEditorStandin::setCode(const std::string& path, int code, const std::string& msg) {
  // Code 1 lifts the refusal, and msg is then ignored.
  if (code == kEditorStandinSuccess) {
    state_->refusals.erase(path);
  } else {
    state_->refusals[path] = EditorStandinRefusal{code, msg};
  }
}

void PostEditorStandin::setFailing(const std::string& path, bool failing) {
  if (failing) {
    state_->failing.insert(path);
  } else {
    state_->failing.erase(path);
  }
}

void PostEditorStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

void installPostEditorDemo(StandinService& service, const CommunityStandin& community) {
  // This object ends with the function, but the registered handlers share its State, so the author
  // and draft stored below stay in use.
  PostEditorStandin editor(service, community);
  editor.putAuthor(kDemoUserId, {{"senderNickname", kDemoUserName}, {"isVip", 1}});
  editor.putDraft(kDemoUserId, {{"id", kFirstEditorDraftId},
                                {"baId", 2},  // 摄影分享
                                {"title", "未写完的摄影笔记"},
                                {"content", "## 器材\n\n- 35mm 定焦\n- 三脚架\n\n待补充……"},
                                {"contentType", 2}});
}

}  // namespace standin
