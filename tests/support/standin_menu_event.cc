/*
 * Records well-formed menu events and picks the reply in a fixed order: the forced HTTP status,
 * then the entry's own answer, then the default envelope.
 */
#include "tests/support/standin_menu_event.h"

#include <map>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct MenuEventStandin::State {
  std::map<std::int64_t, std::pair<int, std::string>> answers;
  int httpStatus = 0;
  std::vector<nlohmann::json> bodies;
};

MenuEventStandin::MenuEventStandin(StandinService& service) : state_(std::make_shared<State>()) {
  service.on("POST", kMenuEventPath, [state = state_](const RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    // Malformed JSON fails the object test instead of throwing. The id must be a JSON integer: 7
    // passes, "7" and 7.5 do not, and such bodies are not kept.
    if (!body.is_object() || !body.contains("id") || !body["id"].is_number_integer()) {
      return Reply{.status = kBadRequest, .body = ""};
    }
    // Kept before the forced status is looked at, so bodies() also shows events that were answered
    // with a failure.
    state->bodies.push_back(body);
    if (state->httpStatus != 0) return Reply{.status = state->httpStatus, .body = ""};
    auto it = state->answers.find(body["id"].get<std::int64_t>());
    if (it == state->answers.end()) return Reply{.body = jsonEnvelope(nullptr)};
    return Reply{.body = jsonEnvelope(nullptr, it->second.first, it->second.second)};
  });
}

void MenuEventStandin::answer(std::int64_t id, int code, const std::string& msg) {
  state_->answers[id] = {code, msg};
}

void MenuEventStandin::setHttpStatus(int status) { state_->httpStatus = status; }

std::vector<nlohmann::json> MenuEventStandin::bodies() const { return state_->bodies; }

}  // namespace standin
