#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/chat_load_slots.h"
#include "features/composer/composer_lists.h"
#include "features/composer/quoted_message.h"

namespace composer {

void installComposerLists() {
  chat::chatLoadSlots().loadInstructionsAndMenus = &loadInstructionsAndMenus;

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
