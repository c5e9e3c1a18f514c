/*
 * Records which bot ids are asked to be cleared and answers as the test has set. A failing HTTP
 * status wins over a raw body, which wins over the code and message. The id is recorded first, so
 * failed requests count as well.
 */
#include "tests/support/standin_llm_context.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "tests/support/standin_service.h"

namespace standin {

struct LlmContextStandin::State {
  int code = 1;
  std::string msg = "success";
  std::optional<std::string> raw;
  bool failing = false;
  std::vector<std::string> cleared;
};

LlmContextStandin::LlmContextStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  service.on("POST", kCleanLlmContentEndpoint, [state = state_](const RecordedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    const auto botId = body.is_object() ? body.find("botId") : body.end();
    // A missing or non-string botId is kept as "", so each request adds exactly one entry.
    state->cleared.push_back(botId != body.end() && botId->is_string() ? botId->get<std::string>()
                                                                        : std::string());
    if (state->failing) return Reply{.status = 500, .body = ""};
    if (state->raw) return Reply{.body = *state->raw};
    return Reply{.body = nlohmann::json{{"code", state->code}, {"msg", state->msg}}.dump()};
  });
}

void LlmContextStandin::answerWith(int code, const std::string& msg) {
  state_->code = code;
  state_->msg = msg;
  // Without this reset an earlier raw body would still hide the new code and message. The failing
  // switch is left as it is.
  state_->raw.reset();
}

void LlmContextStandin::answerRaw(const std::string& body) { state_->raw = body; }

void LlmContextStandin::failHttp(bool failing) { state_->failing = failing; }

std::vector<std::string> LlmContextStandin::cleared() const { return state_->cleared; }

}  // namespace standin
