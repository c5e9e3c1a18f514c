/*
 * Records requests that end a call and answers them with an envelope a test can choose per path.
 * Handlers hold the State weakly: once the object is gone they still answer success but record
 * nothing. Recording comes before the answer is looked up, so a request answered with a failure
 * code is listed too.
 */
#include "tests/support/standin_live_endings.h"

#include <map>
#include <utility>

#include "tests/support/standin_service.h"

namespace standin {

struct LiveEndingsStandin::State {
  std::vector<Request> requests;
  std::map<std::string, std::pair<int, std::string>> answers;
};

LiveEndingsStandin::LiveEndingsStandin(StandinService& service) : state_(std::make_shared<State>()) {
  std::weak_ptr<State> weak = state_;
  for (const char* path : {"v1/live/cancel", "v1/live/refuse", "v1/live/hang_up",
                           "v1/live/failed"}) {
    service.on("POST", path, [weak, path = std::string(path)](const RecordedRequest& r) {
      auto state = weak.lock();
      if (!state) return Reply{200, "application/json", jsonEnvelope(nullptr)};
      // A body that is not valid JSON is stored as a discarded value instead of throwing.
      state->requests.push_back(
          {path, nlohmann::json::parse(r.body, nullptr, false), r.header("device-id")});
      auto it = state->answers.find(path);
      if (it == state->answers.end()) return Reply{200, "application/json", jsonEnvelope(nullptr)};
      return Reply{200, "application/json",
                   jsonEnvelope(nullptr, it->second.first, it->second.second)};
    });
  }
}

// The reference shows later requests as well, but one arriving can move the elements, so use
// requestsTo() for copies that last.
const std::vector<LiveEndingsStandin::Request>& LiveEndingsStandin::requests() const {
  return state_->requests;
}

std::vector<LiveEndingsStandin::Request> LiveEndingsStandin::requestsTo(const std::string& path) const {
  std::vector<Request> out;
  for (const auto& r : state_->requests) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void LiveEndingsStandin::answer(const std::string& path, int code, const std::string& msg) {
  state_->answers[path] = {code, msg};
}

}  // namespace standin
