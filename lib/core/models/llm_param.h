// The records of a chat's LLM parameter panel. Plain values; a change makes a new record.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace core {

// One bot's parameter set.
struct LlmParam {
  std::string botId;
  std::string prompt;
  std::string botNickname;
  // Decoded from the bot's parameter definition JSON, with the values the user entered.
  std::vector<nlohmann::ordered_json> params;
  // True in a default record, one read from the service and the copy made when the user
  // changes the parameters.
  bool isOpen = true;

  // "LlmParam{botId: ..., prompt: ..., botNickname: ..., isOpen: ..., params: [...]}"
  std::string toString() const;
};

// The panel's state.
struct LlmParamInfo {
  std::vector<LlmParam> llmParams;
  bool isOpen = true;
  int selectedIndex = 0;

  // "LlmParamInfo{llmParams: [...], isOpen: ..., selectedIndex: ...}"
  std::string toString() const;
};

}  // namespace core
