/*
 * Each function looks up the chat's holder by id and reads its present state, so two calls can
 * differ if the state changed between them.
 */
#include "features/composer/send_chat_state.h"

#include "core/state/container.h"
#include "features/agent_cards/llm_params.h"
#include "features/chat/chat_info.h"
#include "features/composer/menu_list.h"

namespace composer {

std::optional<std::string> chatLlmParamsJson(core::Container& container,
                                             const std::string& chatId) {
  auto selected = container.get(agent_cards::llmParamsProvider, chatId)->selectedLlmParam();
  // Returned before any JSON is made, so no selection stays distinct from an empty set.
  if (!selected) return std::nullopt;
  return agent_cards::llmParamsJson(*selected);
}

std::optional<std::string> chatMenuStatesJson(core::Container& container,
                                              const std::string& chatId) {
  return menuStatesJson(container.get(menuListProvider, chatId)->state());
}

// Returns a reference, not a copy; take what is needed before any wait.
const chat::ChatInfo& chatInfoOf(core::Container& container, const std::string& chatId) {
  return container.get(chat::chatInfoProvider, chatId)->state();
}

}  // namespace composer
