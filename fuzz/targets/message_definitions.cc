// Definitions that messages and bot answers carry as JSON: the bot buttons under a message
// and a chat's LLM parameter sets. Any bytes give button lines within the bounds, holding
// only objects, and a parameter panel whose selection lies in its list and whose sent text
// is a JSON array, however often the same answer is merged into it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/text/json_text.h"
#include "features/agent_cards/llm_params.h"
#include "features/chat/message_buttons_data.h"
#include "support/fuzz_support.h"

namespace {

void checkButtons(const std::string& text) {
  const nlohmann::json buttons = chat::decodeMessageButtons(text);
  fuzz::check(buttons.is_array(), "decoded buttons are not a list");
  const auto lines = chat::buttonLines(buttons);
  fuzz::check(lines.size() <= chat::kMaxButtonLines, "more button lines than the bound");
  for (const auto& line : lines) {
    fuzz::check(line.buttons.size() <= (line.row ? chat::kMaxButtonsPerLine : 1u),
                "more buttons on a line than the bound");
    for (const auto& button : line.buttons) fuzz::check(button.is_object(), "a button is no object");
  }
}

void checkPanel(const agent_cards::LlmParamNotifier& notifier) {
  const auto& info = notifier.state();
  fuzz::check(info.llmParams.empty() ||
                  (info.selectedIndex >= 0 &&
                   info.selectedIndex < static_cast<int>(info.llmParams.size())),
              "the selected set lies outside the list");
  if (auto selected = notifier.selectedLlmParam()) {
    fuzz::check(core::parseJson(agent_cards::llmParamsJson(*selected)).is_array(),
                "the sent parameters are not a JSON array");
  }
}

void checkLlmParams(const std::string& text) {
  agent_cards::LlmParamNotifier notifier;
  notifier.applyLlmParamsBody(text);
  checkPanel(notifier);
  // The last set selected and edited, then the same answer again: the merge keeps values.
  const auto& sets = notifier.state().llmParams;
  notifier.selectLlmBot(static_cast<int>(sets.size()) - 1);
  if (auto selected = notifier.selectedLlmParam()) {
    for (const auto& item : selected->params) {
      auto id = item.is_object() ? item.find("id") : item.end();
      if (id != item.end() && id->is_string()) {
        notifier.setLlmParamValue(selected->botId, id->get<std::string>(), "值");
      }
    }
  }
  checkPanel(notifier);
  notifier.applyLlmParamsBody(text);
  checkPanel(notifier);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  checkButtons(text);
  checkLlmParams(text);
  return 0;
}
