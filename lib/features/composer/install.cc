/*
 * Connects the composer to the rest of the program at start-up: it runs the installers of the
 * composer's parts, then fills slots that the chat feature calls. The slot functions capture
 * nothing and work on the container they are given, so they hold no state of their own.
 */
#include "features/composer/install.h"

#include "core/state/container.h"
#include "features/chat/message_menu_slots.h"
#include "features/chat/views/sender_card.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/composer_input_install.h"
#include "features/composer/message_sender.h"
#include "features/composer/composer_lists.h"
#include "features/composer/media_install.h"
#include "features/composer/paste_text.h"
#include "features/composer/quoted_message.h"
#include "features/composer/row_mention.h"
#include "features/composer/send_install.h"
#include "features/composer/session_reset_steps.h"
#include "features/composer/stickers/sticker_install.h"
#include "features/composer/toolbar_install.h"

namespace composer {

// The slots are assigned, not added to, so whatever is installed in the same slot later replaces
// these functions.
void install() {
  installComposerLists();
  installMessageSender();
  installRowMention();
  installComposerInput();
  installPasteText();
  installComposerResetSteps();
  installStickerPacks();
  installMediaSends();
  installComposerToolbar();
  // The sender card closes the composer's pop-ups and drops its chosen instruction.
  auto& card = chat::senderCardSlots();
  card.clearMentionCandidates = [](core::Container& c) { clearMentionCandidates(c); };
  card.clearInstructionCandidates = [](core::Container& c) { clearInstructionCandidates(c); };
  card.resetSelectedInstruction = [](core::Container& c) {
    // An empty Instruction stands for "none chosen", so the holder is overwritten with one.
    c.get(selectedInstructionProvider)->set(proto::Instruction{});
  };
  // The message menu's 引用 sets the chat's quote, which the composer shows above its text.
  chat::messageMenuSlots().setQuotedMessage = [](core::Container& container,
                                                 const std::string& chatId,
                                                 const chat::QuoteRequest& quote) {
    // Built from scratch and set in one step, so nothing of an earlier quote remains and listeners
    // don't see a half-filled one. The state belongs to chatId, so other chats keep their quotes.
    QuotedMessage next;
    next.msgId = quote.msgId;
    next.preview = quote.preview;
    next.imageName = quote.imageName;
    next.senderName = quote.senderName;
    next.imageUrl = quote.imageUrl;
    next.videoUrl = quote.videoUrl;
    next.videoDuration = quote.videoDuration;
    container.get(quotedMessageProvider, chatId)->setState(std::move(next));
  };
}

}  // namespace composer
