// The stand-in's report of agent card actions: v1/msg/a2ui-form-report records each body
// (the service's request record holds it too), answers code 1, or the code a test scripts,
// and after a success pushes a follow-up card from the card's sender into the chat, as a
// bot answering a form would. The state lives as long as the handler.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/messages.h"

namespace standin {

namespace pushes {
struct PushedMessage;
}
class StandinService;

inline constexpr char kAgentFormReportPath[] = "v1/msg/a2ui-form-report";
// The catalog the stand-in's bots build their cards with: the protocol's basic one.
inline constexpr const char* kA2uiBasicCatalog = a2ui::kBasicCatalogId;

class AgentReportStandin {
 public:
  // `userId`: the signed-in user the follow-up is addressed to.
  AgentReportStandin(StandinService& service, std::string userId);
  ~AgentReportStandin();
  AgentReportStandin(const AgentReportStandin&) = delete;
  AgentReportStandin& operator=(const AgentReportStandin&) = delete;

  // The bodies received, oldest first (parsed; a body that is not JSON is kept as a string).
  const std::vector<nlohmann::ordered_json>& reports() const;
  // Later reports are answered with this code and message (1: success).
  void setAnswer(int code, std::string msg = "上报失败");
  // Whether a success pushes the follow-up card (on by default).
  void setFollowUp(bool on);
  // Fills in what the service knows of the sender and the chat (the demo: names, sequence).
  void setFollowUpDecorator(std::function<void(pushes::PushedMessage&)> decorate);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The text of the follow-up card for a report body.
std::string agentFollowUpText(const nlohmann::ordered_json& report);

}  // namespace standin
