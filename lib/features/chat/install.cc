#include "features/chat/install.h"

#include <memory>
#include <string>

#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/chat_context.h"
#include "features/chat/chat_info.h"
#include "features/chat/chat_info_actions.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/chat_edit_queue.h"
#include "features/chat/chat_load_slots.h"
#include "features/chat/chat_page_actions.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/edit_history_view.h"
#include "features/chat/forward_dialog.h"
#include "features/chat/group_bots.h"
#include "features/chat/message_list.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_media_actions.h"
#include "features/chat/multi_select.h"
#include "features/chat/multi_select_bar.h"
#include "features/chat/selected_messages.h"
#include "features/chat/voice_message_player.h"
#include "features/chat/views/chat_info_page.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/chat/views/media_bubbles_install.h"
#include "features/chat/views/record_bubbles_install.h"
#include "features/conversations/chat_slots.h"

namespace chat {

namespace {

// --- Chat information and opening a chat ---

void installChatInfoAndContext() {
  installChatInfoSlots();
  auto& slots = conversations::chatSlots();
  slots.loadChatContext = &loadChatContext;
  slots.stopVoicePlayback = [](core::Container& container) {
    if (auto& stop = chatLoadSlots().stopVoicePlayback) stop(container);
  };

  using app::SessionResetStage;
  // What the header shows besides the chat information: live rooms, bot badges, the search.
  app::addSessionResetStep(SessionResetStage::chatHeader, [](core::Container& c) {
    c.discard(groupLiveRoomsProvider);
    c.discard(groupBotsProvider);
    c.discard(searchPanelOpenProvider);
  });
  app::addSessionResetStep(SessionResetStage::lateSessionState, [](core::Container& c) {
    c.discard(selectedMessagesProvider);
    c.discard(multiSelectModeProvider);
  });
}

}  // namespace

void install() {
  installChatInfoAndContext();
  installEditHistory();
  installVoicePlayback();
  installChatPageActions();
  // --- Message lists and the chat list's scrolling ---
  installMessageListSlots();
  // --- The forward, share card and sticker message dialogs ---
  installForwardDialogs();
  installMediaBubbles();
  installRecordBubblesAndSenderCard();
  // --- The message menus and the recall answer ---
  installMessageMenus();
  installMultiSelect();
  installMediaMessageMenus();
  // --- The messages tab page: kept across tab switches, for its scroll and open chat ---
  app::registerTabPage(
      app::TabPage::messages,
      [](core::Container& container) {
        return std::unique_ptr<Gtk::Widget>(std::make_unique<ChatTabPage>(container));
      },
      app::PageLifetime::keep);
  // --- The chat information page: the home frame's end drawer ---
  app::registerEndDrawerPage(app::kChatInfoDrawer, [](core::Container& container) {
    return std::unique_ptr<Gtk::Widget>(std::make_unique<ChatInfoPage>(container));
  });
  installChatInfoActions();
  // The views beside it and the edit queues are one sign-in's: the next account opens none
  // of them and sends nothing queued before.
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    c.discard(chatInfoPanelProvider);
    c.discard(chatInfoSubPanelProvider);
    c.discard(chatEditQueueProvider);
  });
}

}  // namespace chat
