/*
 * Answers the list of forwardable bots from stored records unless a scripted failure is set, and
 * supplies the demo's bot rows and a printing event receiver. Tests change the state between
 * requests, and the handler reads it anew each time. Failures stay set until `clearFailures`,
 * which leaves the bots alone.
 */
#include "tests/support/standin_bot_forward.h"

#include <cstdio>
#include <utility>

#include "tests/support/demo_media.h"
#include "tests/support/standin_bots.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct BotForwardStandin::State {
  std::vector<nlohmann::json> bots;
  std::optional<int> refusedCode;
  std::optional<std::string> refusedMsg;
  bool httpFailure = false;
  std::optional<std::string> raw;
};

BotForwardStandin::BotForwardStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  // The handler owns a share of the state and stays usable after the object is gone.
  auto state = state_;
  service.on("POST", kBotGroupListEndpoint, [state](const RecordedRequest&) {
    // Several failures may be set at once: the HTTP failure wins over the raw body, and that over
    // the refusal code.
    if (state->httpFailure) return Reply{.status = kServerError, .body = ""};
    if (state->raw) return Reply{.body = *state->raw};
    if (state->refusedCode) {
      nlohmann::json answer = {{"code", *state->refusedCode}};
      if (state->refusedMsg) answer["msg"] = *state->refusedMsg;
      return Reply{.body = answer.dump()};
    }
    nlohmann::json data = {{"list", {{"bots", state->bots}}}};
    return Reply{.body = jsonEnvelope(data)};
  });
}

void BotForwardStandin::setBots(std::vector<nlohmann::json> bots) { state_->bots = std::move(bots); }

void BotForwardStandin::refuse(int code, std::optional<std::string> msg) {
  state_->refusedCode = code;
  // A later refusal without msg drops the msg of an earlier one.
  state_->refusedMsg = std::move(msg);
}

void BotForwardStandin::failHttp() { state_->httpFailure = true; }

void BotForwardStandin::answerRaw(std::string body) { state_->raw = std::move(body); }

void BotForwardStandin::clearFailures() {
  state_->refusedCode.reset();
  state_->refusedMsg.reset();
  state_->httpFailure = false;
  state_->raw.reset();
}

void serveDemoTestEventReceiver(StandinService& service) {
  service.on("POST", kTestEventReceiverPath, [](const RecordedRequest& request) {
    std::printf("测试事件 %s\n", request.body.c_str());
    // Shows each event at once even where stdout is a pipe or file and would be buffered.
    std::fflush(stdout);
    return Reply{.contentType = "text/plain", .body = "ok"};
  });
}

std::vector<nlohmann::json> demoForwardBots() {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& bot : demoConsoleBots()) {
    nlohmann::json row = {{"botId", bot.value("botId", "")}, {"nickname", bot.value("nickname", "")}};
    // For a bot without an avatar the key is left out, not set empty.
    if (bot.contains("avatarUrl")) row["avatarUrl"] = bot.at("avatarUrl");
    out.push_back(std::move(row));
  }
  // The assistant's chat is in the demo user's conversations, with a direct-send instruction.
  out.push_back({{"botId", 300007},
                 {"nickname", "智能助手"},
                 {"avatarUrl", demoAvatarUrl("300007", "智能助手")}});
  return out;
}

}  // namespace standin
