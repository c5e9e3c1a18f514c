#include "tests/support/standin_expressions.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "tests/support/demo_media.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {
constexpr int kExpressionRefused = 0;
constexpr std::int64_t kFirstDemoSticker = 100;
constexpr int kDemoStickerCount = 8;
constexpr int kDemoOwnStickers = 2;
}  // namespace

struct ExpressionsStandin::State {
  std::map<std::int64_t, std::string> known;
  std::vector<OwnExpression> own;
  std::vector<std::int64_t> adds;
  int httpStatus = 0;
};

ExpressionsStandin::ExpressionsStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  service.on("POST", kExpressionAddPath, [weak](const RecordedRequest& request) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    if (state->httpStatus != 0) return {.status = state->httpStatus};
    auto body = nlohmann::json::parse(request.body, nullptr, false);
    const bool hasId = body.is_object() && body.contains("id") && body["id"].is_number_integer();
    const std::int64_t id = hasId ? body["id"].get<std::int64_t>() : -1;
    state->adds.push_back(id);
    const bool owned = std::any_of(state->own.begin(), state->own.end(),
                                   [id](const OwnExpression& e) { return e.id == id; });
    if (owned) return {.body = jsonEnvelope(nullptr, kExpressionRefused, kExpressionExists)};
    auto known = state->known.find(id);
    if (known == state->known.end()) {
      return {.body = jsonEnvelope(nullptr, kExpressionRefused, kExpressionUnknown)};
    }
    state->own.push_back({id, known->second});
    return {.body = jsonEnvelope(nullptr)};
  });
  service.on("POST", kExpressionListPath, [weak](const RecordedRequest&) -> Reply {
    auto state = weak.lock();
    if (!state) return {.status = 500};
    if (state->httpStatus != 0) return {.status = state->httpStatus};
    nlohmann::json list = nlohmann::json::array();
    for (const auto& e : state->own) list.push_back({{"id", e.id}, {"url", e.url}});
    return {.body = jsonEnvelope({{"expression", list}})};
  });
}

void ExpressionsStandin::setKnown(std::map<std::int64_t, std::string> known) {
  state_->known = std::move(known);
}

void ExpressionsStandin::setOwn(std::vector<OwnExpression> own) { state_->own = std::move(own); }

std::vector<OwnExpression> ExpressionsStandin::own() const { return state_->own; }

std::vector<std::int64_t> ExpressionsStandin::addRequests() const { return state_->adds; }

void ExpressionsStandin::setHttpStatus(int status) { state_->httpStatus = status; }

void installExpressionsDemo(StandinService& service) {
  // The handlers keep the state; the object itself is not needed after start-up.
  static std::unique_ptr<ExpressionsStandin> demo;
  demo = std::make_unique<ExpressionsStandin>(service);
  std::map<std::int64_t, std::string> known;
  for (int n = 0; n < kDemoStickerCount; ++n) known[kFirstDemoSticker + n] = demoStickerUrl(n);
  std::vector<OwnExpression> own;
  for (int n = 0; n < kDemoOwnStickers; ++n) own.push_back({kFirstDemoSticker + n, known[kFirstDemoSticker + n]});
  demo->setKnown(std::move(known));
  demo->setOwn(std::move(own));
}

}  // namespace standin
