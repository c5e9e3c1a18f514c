/*
 * Answers the chat-history search from hits that tests set per chat or that a source supplies at
 * each request. A request is filtered by type and word, sorted newest first, cut at the time
 * cursor and filled up to the page size. The setters write into a state the handler reads on its
 * next request, so changes apply from then on.
 */
#include "tests/support/standin_chat_search.h"

#include <algorithm>
#include <map>
#include <utility>

#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kMaxSearchPage = 30;

// Numbers become text, so a type sent as 1 and a hit carrying "1" compare equal. An absent field
// or one of another kind gives an empty string.
std::string searchHitText(const nlohmann::json& hit, const char* key) {
  const auto it = hit.find(key);
  if (it == hit.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return std::to_string(it->get<std::int64_t>());
  return {};
}

// A hit without a numeric time counts as 0 and sorts behind those with positive times.
std::int64_t searchHitTime(const nlohmann::json& hit) {
  const auto it = hit.find("time");
  return it != hit.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

}  // namespace

struct ChatSearchStandin::State {
  std::map<std::string, std::vector<nlohmann::json>> hits;
  std::map<std::string, int> repeat;
  Source source;
  std::chrono::milliseconds delay{0};
  bool withoutData = false;
  bool nullList = false;
};

nlohmann::json chatSearchHit(const std::string& id, std::int64_t sequence, int type,
                             const std::string& content, std::int64_t timeMillis,
                             const std::string& name, const std::string& avatarUrl) {
  // The day in timeText runs from 1 to 9: timeMillis 12000 is 12 seconds, 12 % 9 is 3, so the text
  // reads "12-04 10:00".
  return {{"id", id},
          {"sequence", sequence},
          {"type", std::to_string(type)},
          {"content", content},
          {"name", name},
          {"avatarUrl", avatarUrl},
          {"timeText", "12-0" + std::to_string(1 + (timeMillis / 1000) % 9) + " 10:00"},
          {"time", timeMillis}};
}

ChatSearchStandin::ChatSearchStandin(StandinService& service)
    : service_(service), state_(std::make_shared<State>()) {
  // The handler stays with the service but does not keep the state alive; once this object is gone
  // the lock fails and it answers 404.
  std::weak_ptr<State> weak = state_;
  service_.on("POST", kChatSearchPath, [weak](const RecordedRequest& request) {
    auto state = weak.lock();
    if (!state) return Reply{.status = 404};
    // Parsing without exceptions turns a malformed body into a discarded value, which fails the
    // object test and gets a 400.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = 400};
    if (state->withoutData) {
      return Reply{.body = R"({"code":1,"msg":"success"})", .delay = state->delay};
    }
    const std::string chatId = searchHitText(body, "chatId");
    const std::string word = searchHitText(body, "word");
    const std::string type = searchHitText(body, "type");
    // Without a time the cursor is 0, and no hit with a positive time lies below it.
    const std::int64_t cursor = body.value("time", std::int64_t{0});
    // A size of 100 becomes 30, and a negative one becomes 0, which gives an empty list.
    const int size = std::clamp(body.value("size", kMaxSearchPage), 0, kMaxSearchPage);
    // Both branches yield a copy, so moving hits out of it below leaves the stored ones intact.
    std::vector<nlohmann::json> all = state->source ? state->source(chatId) : state->hits[chatId];
    std::vector<nlohmann::json> matching;
    for (auto& hit : all) {
      if (type != "all" && searchHitText(hit, "type") != type) continue;
      if (!word.empty() && searchHitText(hit, "content").find(word) == std::string::npos) continue;
      matching.push_back(std::move(hit));
    }
    // A stable sort keeps hits of equal time in the order they were given, so pages come out the
    // same each time.
    std::stable_sort(matching.begin(), matching.end(), [](const auto& a, const auto& b) {
      return searchHitTime(a) > searchHitTime(b);
    });
    // The comparison is strict: with times 50, 40, 30 and cursor 40, the page starts at 30.
    auto start = std::find_if(matching.begin(), matching.end(),
                              [cursor](const auto& hit) { return searchHitTime(hit) < cursor; });
    // With times 50, 40, 30, 20, cursor 40 and a repeat of 1, the start moves back from 30 to 40.
    // Repeated hits take up places in the page size.
    const auto repeat = state->repeat.find(chatId);
    if (repeat != state->repeat.end() && start != matching.begin()) {
      start -= std::min<std::ptrdiff_t>(repeat->second, start - matching.begin());
    }
    nlohmann::json list = nlohmann::json::array();
    for (auto it = start; it != matching.end() && static_cast<int>(list.size()) < size; ++it)
      list.push_back(*it);
    nlohmann::json data = {{"list", state->nullList ? nlohmann::json() : list}};
    return Reply{.body = jsonEnvelope(data), .delay = state->delay};
  });
}

void ChatSearchStandin::setHits(const std::string& chatId, std::vector<nlohmann::json> hits) {
  state_->hits[chatId] = std::move(hits);
}

// A source takes precedence over the hits set; an empty function brings those back into use.
void ChatSearchStandin::setSource(Source source) { state_->source = std::move(source); }

void ChatSearchStandin::setRepeat(const std::string& chatId, int count) {
  state_->repeat[chatId] = count;
}

void ChatSearchStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

void ChatSearchStandin::setAnswerWithoutData(bool without) { state_->withoutData = without; }

void ChatSearchStandin::setNullList(bool null) { state_->nullList = null; }

std::vector<nlohmann::ordered_json> ChatSearchStandin::requests() const {
  std::vector<nlohmann::ordered_json> out;
  // A body that does not parse becomes a discarded value instead of throwing, so the list keeps
  // one entry per request.
  for (const auto& r : service_.requestsTo(kChatSearchPath))
    out.push_back(nlohmann::ordered_json::parse(r.body, nullptr, false));
  return out;
}

}  // namespace standin
