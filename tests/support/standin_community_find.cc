/*
 * Answers three JSON endpoints from records that tests put in: a keyword search over boards and
 * posts, a board's groups, and a group's posts. The constructor registers the handlers, which
 * share one State with the setters, so a setter call shows in later answers. A request first meets
 * the common checks for a bad body, a set failure and a set refusal, and only then its own find
 * function, which cuts out one page. Post matches are cached by keyword, so adding posts has to
 * drop that cache.
 */
#include "tests/support/standin_community_find.h"

#include <algorithm>
#include <map>
#include <set>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kFindSuccess = 1;
constexpr int kFindDefaultPageSize = 10;
// Ids of generated group posts: this plus the post's number.
constexpr std::int64_t kGeneratedGroupPostBase = 7000000;

struct FindRefusal {
  int code = 0;
  std::string msg;
};

// Changes the bytes A to Z and leaves the others alone, so UTF-8 text such as Chinese keeps its
// bytes.
std::string asciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The keyword has to be in lower case already, since only the record's text is lowered here. An
// empty keyword would match the first string field, because find returns 0 for it, so findSearch
// keeps empty ones out.
bool holds(const nlohmann::json& record, std::initializer_list<const char*> keys,
           const std::string& keyword) {
  for (const char* key : keys) {
    auto it = record.find(key);
    if (it != record.end() && it->is_string() &&
        asciiLower(it->get<std::string>()).find(keyword) != std::string::npos)
      return true;
  }
  return false;
}

// A number sent as a string, such as "2", is not an integer to the JSON library and gives the
// fallback, as a missing key does.
std::int64_t findIntOf(const nlohmann::json& body, const char* key, std::int64_t fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : fallback;
}

}  // namespace

struct CommunityFindStandin::State {
  std::vector<nlohmann::json> boards;
  std::vector<nlohmann::json> posts;
  std::map<std::int64_t, std::vector<nlohmann::json>> groups;
  std::map<std::string, std::vector<nlohmann::json>> groupPosts;
  std::map<std::string, int> generated;
  std::map<std::string, FindRefusal> refusals;
  std::set<std::string> failing;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::map<std::string, std::chrono::milliseconds> keywordDelays;
  // The posts that match a keyword, found once: a list paged through asks again and again.
  std::map<std::string, std::vector<std::size_t>> matches;

  std::chrono::milliseconds delayOf(const std::string& path) const {
    auto it = delays.find(path);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

namespace {

using FindStatePtr = std::shared_ptr<CommunityFindStandin::State>;

// One page of `total` records, `at(i)` giving record i.
template <class At>
nlohmann::json findPage(std::int64_t total, std::int64_t page, std::int64_t size, At at) {
  nlohmann::json out = nlohmann::json::array();
  if (page < 1 || size < 1) return out;
  // Pages count from 1. With 25 records and size 10, page 3 gives 20 to 24, and page 4 starts at
  // 30, past the end, so it comes out empty.
  for (std::int64_t i = (page - 1) * size; i < std::min(total, page * size); ++i) out.push_back(at(i));
  return out;
}

Reply findSearch(const FindStatePtr& state, const nlohmann::json& body) {
  const std::string keyword = asciiLower(body.value("keyword", ""));
  nlohmann::json boards = nlohmann::json::array();
  if (!keyword.empty()) {
    for (const auto& board : state->boards) {
      if (holds(board, {"name", "desc"}, keyword)) boards.push_back(board);
    }
  }
  // The key is in lower case, so Tea and tea share one entry. Boards are scanned anew for each
  // request and need no entry.
  auto found = state->matches.find(keyword);
  if (found == state->matches.end()) {
    std::vector<std::size_t> hits;
    for (std::size_t i = 0; !keyword.empty() && i < state->posts.size(); ++i) {
      if (holds(state->posts[i], {"title", "content"}, keyword)) hits.push_back(i);
    }
    found = state->matches.emplace(keyword, std::move(hits)).first;
  }
  const std::vector<std::size_t>& posts = found->second;
  const std::int64_t size = findIntOf(body, "size", kFindDefaultPageSize);
  // Goes through two indexes: the page position picks a hit, and the hit picks a post. With hits
  // 2, 5 and 9 and size 2, page 2 holds position 2 alone and gives post 9.
  const nlohmann::json page =
      findPage(static_cast<std::int64_t>(posts.size()), findIntOf(body, "page", 1), size,
               [&](std::int64_t i) { return state->posts[posts[static_cast<std::size_t>(i)]]; });
  std::chrono::milliseconds delay = state->delayOf(kCommunitySearchPath);
  // A delay set for the keyword replaces the endpoint's delay and is not added to it. The lookup
  // takes the keyword as sent, so one set for Tea does not slow a search for tea.
  if (auto it = state->keywordDelays.find(body.value("keyword", "")); it != state->keywordDelays.end())
    delay = it->second;
  return Reply{.body = jsonEnvelope({{"ba", boards}, {"posts", page}}, kFindSuccess, "success"),
               .delay = delay};
}

Reply findBoardGroups(const FindStatePtr& state, const nlohmann::json& body) {
  auto it = state->groups.find(findIntOf(body, "baId", 0));
  const std::vector<nlohmann::json> none;
  const auto& groups = it == state->groups.end() ? none : it->second;
  const nlohmann::json page =
      findPage(static_cast<std::int64_t>(groups.size()), findIntOf(body, "page", 1),
               findIntOf(body, "size", kFindDefaultPageSize),
               [&](std::int64_t i) { return groups[static_cast<std::size_t>(i)]; });
  return Reply{.body = jsonEnvelope({{"groups", page}}, kFindSuccess, "success"),
               .delay = state->delayOf(kCommunityBoardGroupsPath)};
}

Reply findGroupPosts(const FindStatePtr& state, const nlohmann::json& body) {
  const std::string groupId = body.value("groupId", "");
  auto it = state->groupPosts.find(groupId);
  const std::vector<nlohmann::json> none;
  const auto& posts = it == state->groupPosts.end() ? none : it->second;
  const auto given = static_cast<std::int64_t>(posts.size());
  // count comes first because reading through [] would add an entry of 0 for a group without
  // generated posts.
  const std::int64_t generated = state->generated.count(groupId) ? state->generated[groupId] : 0;
  const nlohmann::json page = findPage(
      given + generated, findIntOf(body, "page", 1), findIntOf(body, "size", kFindDefaultPageSize),
      [&](std::int64_t i) {
        // Positions run through the stored posts and on into the generated ones, whose numbers
        // start at 0. With 3 stored posts, position 3 is generated post 0 and position 5 is
        // generated post 2.
        return i < given ? posts[static_cast<std::size_t>(i)]
                         : generatedGroupPost(groupId, static_cast<int>(i - given));
      });
  return Reply{.body = jsonEnvelope({{"posts", page}}, kFindSuccess, "success"),
               .delay = state->delayOf(kCommunityGroupPostsPath)};
}

}  // namespace

// The result depends on the arguments alone, so a page asked for twice is the same. For n = 2 the
// id is 7000002, the title counts from 1 and says 3, the content is a JSON text of insert parts
// with contentType 3, and createTime is 1764998800, 600 less per post.
nlohmann::json generatedGroupPost(const std::string& groupId, int n) {
  return {{"id", kGeneratedGroupPostBase + n},
          {"baId", 1},
          {"title", "群文章第 " + std::to_string(n + 1) + " 篇"},
          {"content", n % 3 == 2 ? R"([{"insert":"富文本的"},{"insert":"第 )" + std::to_string(n + 1) +
                                       R"( 篇\n"}])"
                                 : "来自群 " + groupId + " 的分享，\n第 " + std::to_string(n + 1) + " 篇。"},
          {"contentType", n % 3 == 2 ? 3 : 1},
          {"senderId", "10004"},
          {"senderNickname", n % 2 ? "周子航" : "陈一鸣"},
          {"senderAvatar", ""},
          {"isVip", n % 4 == 0 ? 1 : 0},
          {"createTime", 1765000000 - n * 600},
          {"isLiked", n % 5 == 0 ? "1" : "0"},
          {"likeNum", n % 40},
          {"commentNum", n % 11}};
}

CommunityFindStandin::CommunityFindStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  auto state = state_;
  auto route = [&service, state](const char* path,
                                 std::function<Reply(const nlohmann::json&)> answer) {
    const std::string key = path;
    service.on("POST", path, [state, key, answer](const RecordedRequest& request) {
      // With exceptions off, unparsable text gives a discarded value, which is not an object and
      // so ends in the bad request below, together with arrays and bare values.
      const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
      if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
      // A set failure wins over a refusal, and it goes out without the path's delay.
      if (state->failing.count(key)) return Reply{.status = kServerError, .body = ""};
      if (auto it = state->refusals.find(key); it != state->refusals.end())
        return Reply{.body = jsonEnvelope(nullptr, it->second.code, it->second.msg),
                     .delay = state->delayOf(key)};
      return answer(body);
    });
  };
  route(kCommunitySearchPath, [state](const nlohmann::json& b) { return findSearch(state, b); });
  route(kCommunityBoardGroupsPath,
        [state](const nlohmann::json& b) { return findBoardGroups(state, b); });
  route(kCommunityGroupPostsPath, [state](const nlohmann::json& b) { return findGroupPosts(state, b); });
}

CommunityFindStandin::~CommunityFindStandin() = default;

void CommunityFindStandin::addSearchBoards(const std::vector<nlohmann::json>& boards) {
  state_->boards.insert(state_->boards.end(), boards.begin(), boards.end());
}

void CommunityFindStandin::addSearchPosts(const std::vector<nlohmann::json>& posts) {
  state_->posts.insert(state_->posts.end(), posts.begin(), posts.end());
  // The cached hits were found before these posts came in; kept, they would hide the new posts
  // from a keyword already searched.
  state_->matches.clear();
}

void CommunityFindStandin::putBoardGroups(std::int64_t boardId, std::vector<nlohmann::json> groups) {
  state_->groups[boardId] = std::move(groups);
}

void CommunityFindStandin::putGroupPosts(const std::string& groupId,
                                         std::vector<nlohmann::json> posts) {
  state_->groupPosts[groupId] = std::move(posts);
}

// Calls add up: 100 and then 50 make 150, since a new entry starts at 0. putGroupPosts leaves this
// count as it is.
void CommunityFindStandin::addGeneratedGroupPosts(const std::string& groupId, int count) {
  state_->generated[groupId] += count;
}

void CommunityFindStandin::setCode(const std::string& path, int code, const std::string& msg) {
  if (code == kFindSuccess)
    state_->refusals.erase(path);
  else
    state_->refusals[path] = FindRefusal{code, msg};
}

void CommunityFindStandin::setFailing(const std::string& path, bool failing) {
  if (failing)
    state_->failing.insert(path);
  else
    state_->failing.erase(path);
}

void CommunityFindStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

void CommunityFindStandin::setSearchDelay(const std::string& keyword,
                                          std::chrono::milliseconds delay) {
  state_->keywordDelays[keyword] = delay;
}

}  // namespace standin
