#include "core/models/llm_param.h"

#include "core/models/text_form.h"

namespace core {

std::string LlmParam::toString() const {
  const nlohmann::ordered_json list(params);
  return "LlmParam{botId: " + botId + ", prompt: " + prompt + ", botNickname: " + botNickname +
         ", isOpen: " + textForm(isOpen) + ", params: " + textForm(list) + "}";
}

std::string LlmParamInfo::toString() const {
  std::string list = "[";
  for (std::size_t i = 0; i < llmParams.size(); ++i) {
    if (i > 0) list += ", ";
    list += llmParams[i].toString();
  }
  list += "]";
  return "LlmParamInfo{llmParams: " + list + ", isOpen: " + textForm(isOpen) +
         ", selectedIndex: " + std::to_string(selectedIndex) + "}";
}

}  // namespace core
