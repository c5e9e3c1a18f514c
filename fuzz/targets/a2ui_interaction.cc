// Card actions from outside: submit parts of any bytes and interaction texts of any shape
// go through the action trace, and function calls of any shape through the evaluator.
// Nothing throws or crashes, an action message written for a press reads back as its
// interaction, and the trace never holds the values of a context.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/text/json_text.h"
#include "features/agent_cards/a2ui/functions.h"
#include "features/agent_cards/agent_action_trace.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  static const bool quiet = [] {
    // The trace goes to standard output: keep the fuzzer's own output readable.
    return std::freopen("/dev/null", "w", stdout) != nullptr;
  }();
  (void)quiet;
  const std::string text = fuzz::bytesOf(data, size);
  int reports = 0;
  auto count = [&](const nlohmann::ordered_json& action, const std::string&) {
    fuzz::check(action.is_object(), "a report of an action that is not an object");
    ++reports;
  };
  // The bytes as a part, and as the interaction text of a well-formed part.
  agent_cards::SubmitMessage m;
  m.parts.push_back({agent_cards::kDataPartKind, text});
  agent_cards::onSurfaceSubmit(m, count);
  m.parts = {{"text", text},
             {agent_cards::kDataPartKind, nlohmann::ordered_json{{"interaction", text}}.dump(
                                              -1, ' ', false,
                                              nlohmann::json::error_handler_t::replace)}};
  agent_cards::onSurfaceSubmit(m, count);

  // A press whose context is the input: it reads back as one interaction.
  const nlohmann::json value = core::parseJson(text);
  a2ui::SubmitEvent e;
  e.surfaceId = "s";
  e.name = "go";
  if (!value.is_discarded() && value.is_object()) e.context = value;
  const auto part = agent_cards::submitMessageOf(e).parts.at(0);
  fuzz::check(agent_cards::readInteractionPart(part).has_value(),
              "a press's part does not read back");

  // The input as a bound value: literal, path or call.
  if (!value.is_discarded()) {
    a2ui::DataModel model;
    model.set("/v", value);
    a2ui::ReadPaths reads;
    (void)a2ui::evaluateValue(value, model, "/v", &reads);
    (void)a2ui::runChecks(nlohmann::json{{"checks", nlohmann::json::array({{{"condition", value},
                                                                            {"message", "m"}}})}},
                          model, "", &reads);
  }
  return 0;
}
