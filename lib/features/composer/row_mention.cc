/*
 * Installs a callback that looks up the text controller by the chat id of each call, inserts the
 * mention and then moves the focus. It captures nothing, so one installation serves all chats.
 */
#include "features/composer/row_mention.h"

#include "core/state/container.h"
#include "features/chat/views/row_slots.h"
#include "features/composer/mention_text_controller.h"

namespace composer {

void installRowMention() {
  chat::rowSlots().mentionInComposer = [](core::Container& container, const std::string& chatId,
                                          const std::string& label, const std::string& userId) {
    auto controller = container.get(mentionTextControllerProvider, chatId);
    insertMention(*controller, label, userId);
    container.get(composerFocusNodeProvider)->requestFocus();
  };
}

}  // namespace composer
