/*
 * Hooks this feature into the chat code by storing callbacks in its slots: loading the parameter
 * sets, the top panels, the card menu and the widget for card messages. install() itself loads
 * nothing and builds no message widget; the callbacks do that later, with the container they are
 * handed. A session reset step drops the state that is kept per account.
 */
#include "features/agent_cards/install.h"

#include "app/links/link_opener.h"
#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/agent_cards/a2ui/functions.h"
#include "features/agent_cards/agent_card_store.h"
#include "features/agent_cards/card_menu.h"
#include "features/agent_cards/llm_params.h"
#include "features/agent_cards/top_panels.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/views/message_content.h"

namespace agent_cards {

void install() {
  // openUrl of a card goes the way every link of the app goes.
  a2ui::setOpenUrlHook([](const std::string& url) { app::openLink(url); });
  chat::chatLoadSlots().loadLlmParams = [](core::Container& container, const std::string& chatId,
                                           proto::ChatType chatType) {
    // Detached because the slot returns at once while the request is still running; the result
    // reaches the views through the notifier.
    loadLlmParams(container.get(llmParamsProvider, chatId), chatId, chatType).detach();
  };
  installChatTopPanels();
  installAgentCardMenu();
  chat::setContentView(proto::CONTENT_TYPE_A2UI,
                       [](core::Container& container, const core::MessageItem& message,
                          const nlohmann::json&) -> Gtk::Widget* {
                         return Gtk::make_managed<A2uiMessageBubble>(container, message);
                       });
  // Values entered in one account's chats must not reach the next account's messages.
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    c.discard(llmParamsProvider);
    c.discard(agentCardStoreProvider.name());
  });
}

}  // namespace agent_cards
