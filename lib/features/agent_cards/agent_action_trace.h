// The trace of card actions: a press on a surface becomes a submit message whose data part
// carries the v0.9 action as interaction text; onSurfaceSubmit writes what it reads on
// standard output and hands every action object to the reporter. The trace names keys and
// kinds of values only: what the user typed (a password field among them) stays out of it.
//
//   agent_cards::onSurfaceSubmit(agent_cards::submitMessageOf(event),
//                                [](const nlohmann::ordered_json& action, const std::string& text) {
//                                  report(action, text);
//                                });
//
// Free of the app and of widgets (the fuzz build compiles it). Main loop only.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/surface_controller.h"

namespace agent_cards {

inline constexpr char kDataPartKind[] = "data";

struct SubmitPart {
  std::string kind;   // "data" for an interaction part
  std::string bytes;  // a data part: UTF-8 JSON {"interaction": text}
};

struct SubmitMessage {
  std::string role = "user";
  std::vector<SubmitPart> parts;
};

// The v0.9 action message of a press: {"version","action":{name, surfaceId,
// sourceComponentId, timestamp, context}}.
nlohmann::ordered_json actionMessageOf(const a2ui::SubmitEvent& event);
SubmitMessage submitMessageOf(const a2ui::SubmitEvent& event);

// The interaction text of a data part; none when its bytes are not UTF-8 JSON of an object
// with a text "interaction".
std::optional<std::string> readInteractionPart(const SubmitPart& part);

// A line of the action trace, through the app's log (nothing of ours writes to standard output).
void printTraceLine(const std::string& line);

// Called with each action object and the interaction text it came in; may throw (the
// trace reports it as a failure of that part).
using ActionReporter =
    std::function<void(const nlohmann::ordered_json& action, const std::string& interaction)>;
void onSurfaceSubmit(const SubmitMessage& message, const ActionReporter& report);

}  // namespace agent_cards
