// What a send reads of the chat's other state: the LLM parameter panel, the bot-menu
// states and the chat information. One place, so the sender does not depend on how those
// holders are kept. Main loop only.
#pragma once

#include <optional>
#include <string>

namespace core {
class Container;
}

namespace chat {
struct ChatInfo;
}

namespace composer {

// The chat's selected LLM parameter set as content.llmParams carries it; none when nothing
// is selected.
std::optional<std::string> chatLlmParamsJson(core::Container& container, const std::string& chatId);
// The chat's menu states as content.menu carries them; none when the chat has no menus.
std::optional<std::string> chatMenuStatesJson(core::Container& container,
                                              const std::string& chatId);
const chat::ChatInfo& chatInfoOf(core::Container& container, const std::string& chatId);

}  // namespace composer
