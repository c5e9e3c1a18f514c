#include "features/agent_cards/install.h"

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/agent_cards/llm_params.h"
#include "features/chat/chat_load_slots.h"

namespace agent_cards {

void install() {
  chat::chatLoadSlots().loadLlmParams = [](core::Container& container, const std::string& chatId,
                                           proto::ChatType chatType) {
    loadLlmParams(container.get(llmParamsProvider, chatId), chatId, chatType).detach();
  };
  // Values entered in one account's chats must not reach the next account's messages.
  app::addSessionResetStep(app::SessionResetStage::lateSessionState,
                           [](core::Container& c) { c.discard(llmParamsProvider); });
}

}  // namespace agent_cards
