#include "app/nav/session_reset.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_load_slots.h"
#include "features/composer/composer_lists.h"
#include "features/composer/quoted_message.h"

namespace composer {

namespace {

// Not waited for; a bot's failed load leaves the list as it was.
core::Task<void> reloadInstructionsQuietly(std::shared_ptr<InstructionListNotifier> notifier,
                                           std::string chatId, proto::ChatType chatType) {
  try {
    auto load = loadInstructions(std::move(notifier), std::move(chatId), chatType);
    co_await std::move(load);
  } catch (const std::exception& e) {
    core::appLog(std::string("instruction reload failed: ") + e.what());
  }
}

}  // namespace

void installComposerLists() {
  chat::chatLoadSlots().loadInstructionsAndMenus = &loadInstructionsAndMenus;
  chat::chatLoadSlots().loadInstructions = [](core::Container& container,
                                              const std::string& chatId,
                                              proto::ChatType chatType) {
    reloadInstructionsQuietly(container.get(instructionListProvider, chatId), chatId, chatType)
        .detach();
  };

  using app::SessionResetStage;
  app::addSessionResetStep(SessionResetStage::instructionsAndQuotes, [](core::Container& c) {
    c.discard(quotedMessageProvider);
    c.discard(instructionListProvider);
  });
  // The menu states too: a reload carries held states over by entry id, so one account's
  // toggles would otherwise reach the next account's messages.
  app::addSessionResetStep(SessionResetStage::lateSessionState,
                           [](core::Container& c) { c.discard(menuListProvider); });
}

}  // namespace composer
