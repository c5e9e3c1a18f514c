// What the composer's keys and text changes do: the Enter action (choose an instruction,
// complete a mention or send), the newline, the "@" trigger, the text-change handling
// with its filtering and mirroring, and the send of the typed text.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace core {
class Container;
}

namespace composer {

class MentionTextController;

// The content type of typed sends, switched by the toolbar's Markdown button.
extern const core::Provider<core::StateHolder<proto::ContentType>> composerContentTypeProvider;
// The text the field last delivered as a change; emptied by the sends.
extern const core::Provider<core::StateHolder<std::string>> lastDeliveredTextProvider;

struct ComposerInputSlots {
  // Applies an instruction just chosen with Enter (the instruction popup fills it).
  std::function<void(core::Container&, const proto::Instruction&, bool force)>
      applyChosenInstruction;
  // The developer test event of an instruction chosen by a click in the candidate list:
  // (parent id, chat id, "text" or "form", the sent text, the chosen instruction). Only the
  // clicked direct send and the clicked form's send call it; empty: nothing happens.
  std::function<void(core::Container&, const std::string& parentId, const std::string& chatId,
                     const std::string& contentType, const std::string& text,
                     const proto::Instruction& instruction)>
      forwardToTestWebhook;
};
ComposerInputSlots& composerInputSlots();

// Enter: the highlighted instruction while the instruction list has rows and none is
// chosen; else the highlighted member while the member list has rows (an index beyond the
// list chooses nothing); else the typed text is sent.
void onComposerEnter(core::Container& container);
// Shift/Alt/Ctrl/Meta+Enter.
void insertNewlineAtCaret(core::Container& container);
// 10 ms later the chat's message list jumps to its newest message (every send from the
// composer does this; a later call re-arms the one timer).
void jumpToNewestSoon(core::Container& container);

// Sends the open chat's text with its mentions and quote (not waited for), then empties
// the field, the quote and the chosen instruction. With force an empty text is sent too.
void sendComposerText(core::Container& container, bool force);

// "@" pressed, before it reaches the text.
void onMentionTrigger(core::Container& container, const std::string& chatId);
// A change of the field's text made by the user.
void onComposerTextChanged(core::Container& container, const std::string& chatId,
                           const std::string& text);
// The text typed after the "@", or none once the caret is before it.
std::optional<std::string> extractMentionKeyword(const MentionTextController& controller,
                                                 int atOffset, const std::string& textAtTrigger);

}  // namespace composer
