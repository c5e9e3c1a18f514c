#include "tests/support/standin_expressions.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {
constexpr int kExpressionRefused = 0;
// Demo ids 100 to 107 can be added, and 100 and 101 start in the demo user's list. Ids 300 to 305
// are saved pictures, and 306 is the animated wave.
constexpr std::int64_t kFirstDemoSticker = 100;
constexpr int kDemoStickerCount = 8;
constexpr int kDemoOwnStickers = 2;
constexpr std::int64_t kFirstKeyedSticker = 300;
constexpr int kDemoKeyedStickers = 6;

constexpr char kExpressionBusy[] = "服务繁忙";

// Gives -1 when the body has no integer id; the request logs then show -1 for that request.
std::int64_t expressionIdOf(const RecordedRequest& request) {
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  const bool hasId = body.is_object() && body.contains("id") && body["id"].is_number_integer();
  return hasId ? body["id"].get<std::int64_t>() : -1;
}
}  // namespace

struct ExpressionsStandin::State {
  // The stickers that can be added, with the text the list gives as their url.
  std::map<std::int64_t, std::string> known;
  std::map<std::string, std::vector<OwnExpression>> own;  // by user id
  std::function<std::string(const std::string&)> resolver;
  std::vector<std::int64_t> adds;
  std::vector<std::int64_t> toppings;
  std::vector<std::int64_t> deletes;
  int lists = 0;
  // 0 means answer normally; any other value becomes the HTTP status of all four endpoints.
  int httpStatus = 0;
  // The envelope code of the list; anything but 1 answers the busy message instead of the
  // stickers.
  int listCode = 1;
  // When not empty, topping and delete are refused with this message; add and list do not look at
  // it.
  std::string refusal;

  // Looks up the list by the token's user and creates an empty one for a user not seen before.
  // Without a resolver, all requests share one list.
  std::vector<OwnExpression>& ownOf(const RecordedRequest& r) {
    return own[resolver ? resolver(r.header("token")) : std::string()];
  }
};

namespace {
// topping and delete: the sticker found in the user's list, then `change` on it.
Reply changeOwnExpression(const std::shared_ptr<ExpressionsStandin::State>& state,
                          const RecordedRequest& request, std::vector<std::int64_t>& asked,
                          const std::function<void(std::vector<OwnExpression>&,
                                                   std::vector<OwnExpression>::iterator)>& change) {
  // An HTTP failure returns before the id is logged, while a refused request is logged first and
  // so still shows in the test's record.
  if (state->httpStatus != 0) return {.status = state->httpStatus};
  const std::int64_t id = expressionIdOf(request);
  asked.push_back(id);
  if (!state->refusal.empty()) {
    return {.body = jsonEnvelope(nullptr, kExpressionRefused, state->refusal)};
  }
  auto& own = state->ownOf(request);
  auto it =
      std::find_if(own.begin(), own.end(), [id](const OwnExpression& e) { return e.id == id; });
  if (it == own.end())
    return {.body = jsonEnvelope(nullptr, kExpressionRefused, kExpressionUnknown)};
  // The iterator is valid and points at the sticker, so `change` may move or erase it without
  // checking.
  change(own, it);
  return {.body = jsonEnvelope(nullptr)};
}
}  // namespace

ExpressionsStandin::ExpressionsStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  // A shared pointer here would keep the State alive in the service after the object is gone.
  std::weak_ptr<State> weak = state_;
  service.on("POST", kExpressionAddPath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    if (state->httpStatus != 0) return {.status = state->httpStatus};
    const std::int64_t id = expressionIdOf(request);
    state->adds.push_back(id);
    auto& own = state->ownOf(request);
    // Owned is checked before known, so a sticker in the list answers "exists" even if it cannot
    // be added. In the demo, adding 300 gives that answer; once 300 is deleted, adding it answers
    // "unknown".
    const bool owned =
        std::any_of(own.begin(), own.end(), [id](const OwnExpression& e) { return e.id == id; });
    if (owned) return {.body = jsonEnvelope(nullptr, kExpressionRefused, kExpressionExists)};
    auto known = state->known.find(id);
    if (known == state->known.end()) {
      return {.body = jsonEnvelope(nullptr, kExpressionRefused, kExpressionUnknown)};
    }
    // New stickers go to the end of the list; topping is what brings one to the front.
    own.push_back({id, known->second});
    return {.body = jsonEnvelope(nullptr)};
  });
  service.on("POST", kExpressionListPath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    // Counted before any failure is applied, unlike the other three endpoints, which log nothing
    // on an HTTP failure.
    ++state->lists;
    if (state->httpStatus != 0) return {.status = state->httpStatus};
    if (state->listCode != 1)
      return {.body = jsonEnvelope(nullptr, state->listCode, kExpressionBusy)};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : state->ownOf(request)) list.push_back({{"id", e.id}, {"url", e.url}});
    return {.body = jsonEnvelope({{"expression", list}})};
  });
  service.on("POST", kExpressionToppingPath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    // Moves the sticker to the front and keeps the rest in order: 100, 101, 300 with 300 asked
    // becomes 300, 100, 101.
    return changeOwnExpression(state, request, state->toppings,
                               [](auto& own, auto it) { std::rotate(own.begin(), it, it + 1); });
  });
  service.on("POST", kExpressionDeletePath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    return changeOwnExpression(state, request, state->deletes,
                               [](auto& own, auto it) { own.erase(it); });
  });
}

void ExpressionsStandin::setKnown(std::map<std::int64_t, std::string> known) {
  state_->known = std::move(known);
}

void ExpressionsStandin::setUserResolver(
    std::function<std::string(const std::string& token)> resolver) {
  state_->resolver = std::move(resolver);
}

// Replaces that user's whole list; other users keep theirs.
void ExpressionsStandin::setOwn(std::vector<OwnExpression> own, const std::string& userId) {
  state_->own[userId] = std::move(own);
}

// Returns a copy, and unlike ownOf creates no list for an unknown user.
std::vector<OwnExpression> ExpressionsStandin::own(const std::string& userId) const {
  auto it = state_->own.find(userId);
  return it == state_->own.end() ? std::vector<OwnExpression>{} : it->second;
}

std::vector<std::int64_t> ExpressionsStandin::addRequests() const { return state_->adds; }

std::vector<std::int64_t> ExpressionsStandin::toppingRequests() const { return state_->toppings; }

std::vector<std::int64_t> ExpressionsStandin::deleteRequests() const { return state_->deletes; }

int ExpressionsStandin::listRequests() const { return state_->lists; }

void ExpressionsStandin::setHttpStatus(int status) { state_->httpStatus = status; }

void ExpressionsStandin::setListCode(int code) { state_->listCode = code; }

void ExpressionsStandin::setRefusal(std::string msg) { state_->refusal = std::move(msg); }

void installExpressionsDemo(StandinService& service) {
  // The handlers keep the state; the object itself is not needed after start-up.
  static std::unique_ptr<ExpressionsStandin> demo;
  // The static pointer must stay set, since it owns the State the handlers lock. A second call
  // builds a new State, and the earlier one ends with its object.
  demo = std::make_unique<ExpressionsStandin>(service);
  std::map<std::int64_t, std::string> known;
  // The service keeps a saved sticker's object key, as the panel asks for it.
  for (int n = 0; n < kDemoStickerCount; ++n) {
    known[kFirstDemoSticker + n] = "demo/stickers/" + std::to_string(n) + ".gif";
  }
  std::vector<OwnExpression> own;
  for (int n = 0; n < kDemoOwnStickers; ++n)
    own.push_back({kFirstDemoSticker + n, known[kFirstDemoSticker + n]});
  // Saved pictures by object key: drawn PNG faces and the animated wave.
  for (int n = 0; n < kDemoKeyedStickers; ++n) {
    own.push_back({kFirstKeyedSticker + n, "demo/stickers/" + std::to_string(n) + ".png"});
  }
  // Takes the id after the drawn pictures, 300 + 6 = 306.
  own.push_back({kFirstKeyedSticker + kDemoKeyedStickers, "demo/packs/wave.gif"});
  // Any token but the second demo user's counts as the first user's. The second user gets no
  // stickers here, so that list starts empty.
  demo->setUserResolver([](const std::string& token) {
    return isSecondDemoToken(token) ? std::string(kSecondDemoUserId) : std::string(kDemoUserId);
  });
  // Moved only now, because the own list above reads its urls from this map.
  demo->setKnown(std::move(known));
  demo->setOwn(std::move(own), kDemoUserId);
}

}  // namespace standin
