// The sender's part of the start-up: the row's resend and the sign-out reset.
#include "features/composer/send_install.h"

#include "app/app_container.h"
#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/views/row_slots.h"
#include "features/composer/message_sender.h"

namespace composer {

void installMessageSender() {
  chat::rowSlots().resendMessage = [](const core::MessageItem& message, int index) {
    MessageSender(app::appContainer()).resendMessage(message, index);
  };
  // One account's chosen instruction must not carry into the next sign-in.
  app::addSessionResetStep(app::SessionResetStage::instructionsAndQuotes,
                           [](core::Container& c) { c.discard(selectedInstructionProvider); });
}

}  // namespace composer
