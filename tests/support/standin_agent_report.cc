/*
 * Takes reports of card actions, records them, and answers with the configured code. After a
 * success it builds a follow-up card from the report and pushes it through the same service,
 * before the HTTP answer is returned. The handler and the object share one State, so the setters
 * affect the next report.
 */
#include "tests/support/standin_agent_report.h"

#include <ctime>
#include <utility>

#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {
constexpr int kReportBadRequest = 400;
}  // namespace

struct AgentReportStandin::State {
  StandinService* service = nullptr;
  // Guards the raw service pointer above: the handler may use that pointer only while this has not
  // expired.
  std::weak_ptr<const bool> alive;
  std::string userId;
  std::vector<nlohmann::ordered_json> reports;
  int code = 1;
  std::string msg = "success";
  bool followUp = true;
  int followUps = 0;
  std::function<void(pushes::PushedMessage&)> decorate;
};

// Needs a JSON object, since value() throws on anything else; the handler has checked that by
// then. The result is one line of plain text followed by two JSON documents with nothing between
// them. A report with msgId "m1" and three entries in formContext gives the surface "followup-m1"
// and the count 3.
std::string agentFollowUpText(const nlohmann::ordered_json& report) {
  const std::string surface = "followup-" + report.value("msgId", std::string());
  std::string fields;
  // Counts top-level entries only; a missing formContext, or one that is not an object, counts as
  // 0.
  if (auto c = report.find("formContext"); c != report.end() && c->is_object()) {
    fields = std::to_string(c->size());
  } else {
    fields = "0";
  }
  nlohmann::ordered_json create = {
      {"version", "v0.9"},
      {"createSurface",
       {{"surfaceId", surface},
        {"catalogId", kA2uiBasicCatalog}}}};
  // Must name the same surfaceId as the create message, and the root's children must match the ids
  // of the two texts below it.
  nlohmann::ordered_json components = {
      {"version", "v0.9"},
      {"updateComponents",
       {{"surfaceId", surface},
        {"components",
         {{{"id", "root"}, {"component", "Column"}, {"children", {"t", "n"}}},
          {{"id", "t"}, {"component", "Text"}, {"text", "已收到你的提交"}, {"variant", "h3"}},
          {{"id", "n"},
           {"component", "Text"},
           {"text", "共 " + fields + " 项，我们会尽快处理。"}}}}}}};
  return "提交成功：\n" + create.dump() + components.dump();
}

AgentReportStandin::AgentReportStandin(StandinService& service, std::string userId)
    : state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->alive = service.lifetime();
  state_->userId = std::move(userId);
  service.on("POST", kAgentFormReportPath, [state = state_](const RecordedRequest& request) {
    // With exceptions off, broken JSON gives a discarded value, which fails the object test just
    // like valid JSON of another kind, such as an array.
    auto body = nlohmann::ordered_json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
      state->reports.push_back(request.body);
      return Reply{.status = kReportBadRequest, .body = ""};
    }
    state->reports.push_back(body);
    // The report is already recorded here, so a scripted refusal still shows in reports(), but it
    // pushes no card.
    if (state->code != 1) return Reply{.body = jsonEnvelope(nullptr, state->code, state->msg)};
    if (state->followUp && !state->alive.expired()) {
      const std::string sender = body.value("senderId", std::string());
      const std::string chatId = body.value("chatId", std::string());
      pushes::PushedMessage m;
      // The counter keeps ids apart when two reports arrive within the same second.
      m.msgId = "standin-followup-" + std::to_string(++state->followUps) + "-" +
                std::to_string(std::time(nullptr));
      m.sender = {sender, proto::SENDER_TYPE_BOT, "", ""};
      m.recvId = state->userId;
      // In a bot chat the message is filed under the user's own id; for other chat types the
      // report's chatId is kept.
      m.chatId = body.value("chatType", 0) == static_cast<int>(proto::CT_BOT) ? state->userId
                                                                               : chatId;
      m.chatType = static_cast<proto::ChatType>(body.value("chatType", 0));
      m.contentType = proto::CONTENT_TYPE_A2UI;
      m.text = agentFollowUpText(body);
      m.sendTime = std::time(nullptr);
      // Runs last before the frame is built, so the decorator can override any field set above.
      if (state->decorate) state->decorate(m);
      state->service->pushBinary(pushes::messageFrame(m));
    }
    return Reply{.body = jsonEnvelope({{"received", true}})};
  });
}

AgentReportStandin::~AgentReportStandin() = default;

// Refers to the live list, which grows with later reports; copy it to keep a snapshot.
const std::vector<nlohmann::ordered_json>& AgentReportStandin::reports() const {
  return state_->reports;
}

void AgentReportStandin::setAnswer(int code, std::string msg) {
  state_->code = code;
  state_->msg = std::move(msg);
}

void AgentReportStandin::setFollowUp(bool on) { state_->followUp = on; }

void AgentReportStandin::setFollowUpDecorator(std::function<void(pushes::PushedMessage&)> decorate) {
  state_->decorate = std::move(decorate);
}

}  // namespace standin
