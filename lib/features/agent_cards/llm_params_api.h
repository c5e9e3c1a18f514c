// The chat's LLM parameter sets from the service (JSON client).
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace agent_cards {

// `v1/bot/llm/llm-setting-ref-params` {chatId, chatType}: the body text, "" after any
// failure (logged).
core::Task<std::string> llmSettingRefParamsApi(std::string chatId, proto::ChatType chatType);

}  // namespace agent_cards
