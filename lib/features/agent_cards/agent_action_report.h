// The report of card actions to the server: each action that onSurfaceSubmit reads is
// posted to v1/msg/a2ui-form-report with the card's message, the current chat and the form
// values of its context. Nothing is shown to the user and nothing is stored.
//
//   card.setSubmitHandler([&](const a2ui::SubmitEvent& e) {
//     agent_cards::onSurfaceSubmit(agent_cards::submitMessageOf(e), {&container, msgId, senderId});
//   });
//
// Main loop only.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "features/agent_cards/agent_action_trace.h"

namespace core {
class Container;
}

namespace agent_cards {

inline constexpr char kFormReportPath[] = "v1/msg/a2ui-form-report";

// The card whose surface the action came from.
struct ReportTarget {
  core::Container* container = nullptr;  // for the current chat
  std::string msgId;
  std::string senderId;
};

// The trace, then a report of each action.
void onSurfaceSubmit(const SubmitMessage& message, const ReportTarget& target);
void reportAgentAction(const nlohmann::ordered_json& action, const std::string& interaction,
                       const ReportTarget& target);

// The answer body, or "" after any failure (written to standard output).
core::Task<std::string> a2uiFormReportApi(std::string actionName, std::string chatId,
                                          int chatType, nlohmann::ordered_json formContext,
                                          std::string interactionJson, std::string msgId,
                                          std::string senderId, std::string sourceComponentId);

}  // namespace agent_cards
