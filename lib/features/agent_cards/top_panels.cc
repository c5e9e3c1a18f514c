/*
 * Fills the chat slots for the bot board strip and the LLM parameter panel. The chat page calls
 * the view slots to build the widgets, and the other two slots to read whether the panel is open
 * and to watch for changes. The panel slots go through llmParamsProvider with the chat id, so they
 * share that chat's one notifier.
 */
#include "features/agent_cards/top_panels.h"

#include <gtkmm/widget.h>

#include "core/state/container.h"
#include "features/agent_cards/llm_params.h"
#include "features/agent_cards/views/llm_params_panel.h"
#include "features/bots/bot_board.h"
#include "features/bots/views/bot_board_view.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/views/chat_page_slots.h"

namespace agent_cards {

void installChatTopPanels() {
  chat::chatLoadSlots().loadBotBoards = [](core::Container& container, const std::string& chatId,
                                           proto::ChatType chatType) {
    bots::loadBotBoards(container, chatId, chatType);
  };
  auto& page = chat::chatPageSlots();
  // The strip and the panel are never expanded together: expanding the strip closes the
  // panel (the panel's chip collapses the strip itself).
  page.botBoardView = [](core::Container& container, const chat::ChatRef& chat) -> Gtk::Widget* {
    // The callback below outlives this call, so it holds its own copy of the chat id and a pointer
    // to the container, which must outlive the view.
    core::Container* c = &container;
    const std::string chatId = chat.chatId;
    return Gtk::make_managed<bots::BotBoardView>(container, chat.chatId, chat.chatType,
                                                 [c, chatId] {
                                                   // The notifier is looked up at each expansion, not
                                                   // held from the time the strip was built.
                                                   c->get(llmParamsProvider, chatId)
                                                       ->closeLlmParamPanel();
                                                 });
  };
  page.llmParamPanel = [](core::Container& container,
                          const chat::ChatRef& chat) -> Gtk::Widget* {
    return Gtk::make_managed<LlmParamsPanel>(container, chat.chatId, chat.chatType);
  };
  page.llmPanelOpen = [](core::Container& container, const std::string& chatId) {
    return container.get(llmParamsProvider, chatId)->state().isOpen;
  };
  page.watchLlmParams = [](core::Container& container, const std::string& chatId,
                           std::function<void()> changed) {
    // The watcher is told only that something changed and gets no state. The result of listen is
    // handed back to the caller, which thereby controls how long it watches.
    return container.get(llmParamsProvider, chatId)->listen(
        [changed = std::move(changed)](const LlmParamInfo&) { changed(); });
  };
}

}  // namespace agent_cards
