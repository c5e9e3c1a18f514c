/*
 * Carries out an instruction once it is chosen, branching on its type: direct ones are sent at
 * once, forms open a dialog, and the others put their default text in the field. The
 * selected-instruction holder is the shared state: the senders and the default-text step read the
 * instruction from it, so it must be set before they run. Two paths exist, applyChosenInstruction
 * and chooseInstructionByClick, each with its own form sender, and they differ in what they clear
 * and forward.
 */
#include "features/composer/instruction_actions.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include "app/root/navigator.h"
#include "core/bus/event_bus.h"
#include "core/bus/instruction_click_event.h"
#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/mention_text_unicode.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/views/form_instruction_dialog.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"

namespace composer {

namespace {

constexpr char kTestEventText[] = "text";
constexpr char kTestEventForm[] = "form";

// Not owned; whoever sets it must set null before the widget is destroyed.
Gtk::Widget* dialogAnchor = nullptr;

MentionTextController& fieldOf(core::Container& c, const std::string& chatId) {
  return *c.get(mentionTextControllerProvider, chatId);
}

void setFieldText(core::Container& c, const std::string& chatId, const std::string& text) {
  auto& field = fieldOf(c, chatId);
  // The caret offset is counted in the units toChars gives, not in bytes, which would overshoot
  // for non-ASCII text.
  field.setText(text, TextSelection::collapsed(static_cast<int>(toChars(text).size())));
}

// The default text, caret at its end, with the field focused for the arguments.
void fillField(core::Container& c, const std::string& chatId, const std::string& text) {
  setFieldText(c, chatId, text);
  fieldOf(c, chatId).moveCursorTo(static_cast<int>(toChars(text).size()));
}

void clearDeliveredText(core::Container& c) { c.get(lastDeliveredTextProvider)->set(""); }

void forwardTestEvent(core::Container& c, const std::string& parentId, const std::string& chatId,
                      const char* kind, const std::string& text,
                      const proto::Instruction& instruction) {
  // The slot may be empty, in which case the event is dropped.
  if (auto& forward = composerInputSlots().forwardToTestWebhook) {
    forward(c, parentId, chatId, kind, text, instruction);
  }
}

// The dialog of a form instruction; its close clears the chosen instruction.
void openFormDialog(core::Container& c, const proto::Instruction& instruction,
                    void (*send)(core::Container&, const std::string&)) {
  Gtk::Widget* context = composerDialogAnchor();
  if (!context) return;
  auto* container = &c;
  // The callbacks may run after this function has returned, so they keep the container's address
  // and not the `instruction` reference. What gets sent is therefore the instruction selected at
  // the moment of sending.
  openFormInstructionDialog(
      *context, instruction.customjson(),
      [container, send](std::string formJson) { send(*container, formJson); },
      [container] { clearSelectedInstruction(*container); });
}

// Pre-fills the default text (caret at its end) or empties the field; true when filled.
bool fillDefaultText(core::Container& c, const std::string& chatId) {
  // Read from the holder, not from a parameter, so callers must have stored the chosen instruction
  // first.
  const std::string text = c.get(selectedInstructionProvider)->get().defaulttext();
  if (!text.empty()) {
    fillField(c, chatId, text);
    return true;
  }
  fieldOf(c, chatId).clear();
  c.get(composerFocusNodeProvider)->requestFocus();
  return false;
}

void afterSend(core::Container& c, const std::string& chatId) {
  jumpToNewestSoon(c);
  moveChatToTop(c, chatId);
  c.get(conversations::selectedChatIdProvider)->set(chatId);
}

}  // namespace

void setComposerDialogAnchor(Gtk::Widget* anchor) { dialogAnchor = anchor; }

Gtk::Widget* composerDialogAnchor() {
  // An anchor that was set wins over the navigator's window; setting null brings the window back.
  if (dialogAnchor) return dialogAnchor;
  if (auto* nav = app::navigator()) return nav->window();
  return nullptr;
}

// Expects the instruction to be in the selected-instruction holder already, as
// onInstructionLinkClicked arranges. The argument itself only decides the type and supplies the
// form definition.
void applyChosenInstruction(core::Container& container, const proto::Instruction& instruction,
                            bool force) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const int type = instruction.instructiontype();
  if (type == kDirectSendInstruction) {
    sendComposerText(container, force);
    return;
  }
  if (type == kFormInstruction) {
    openFormDialog(container, instruction, &sendChosenForm);
    fieldOf(container, chat->chatId).clear();
    clearDeliveredText(container);
    return;
  }
  // The last delivered text is forgotten only when there was no default text to fill in.
  if (!fillDefaultText(container, chat->chatId)) clearDeliveredText(container);
}

void onInstructionLinkClicked(core::Container& container, const proto::Instruction& instruction) {
  if (!conversations::currentChat(container)) return;
  // Must come before applyChosenInstruction, which reads the default text back from this holder.
  container.get(selectedInstructionProvider)->set(instruction);
  applyChosenInstruction(container, instruction, true);
}

void chooseInstructionByClick(core::Container& container, const proto::Instruction& instruction) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const std::string chatId = chat->chatId;
  container.get(selectedInstructionProvider)->set(instruction);
  clearInstructionCandidates(container);
  const int type = instruction.instructiontype();
  if (type == kDirectSendInstruction) {
    // The sender takes its text from the field, so the command is written there first: an
    // instruction named "help" is sent as "/help". Clearing the field has to wait until after the
    // send, or there would be nothing to send.
    setFieldText(container, chatId, "/" + instruction.name());
    sendClickedDirectInstruction(container);
    fieldOf(container, chatId).clear();
    return;
  }
  if (type == kFormInstruction) {
    openFormDialog(container, instruction, &sendClickedForm);
    fieldOf(container, chatId).clear();
    return;
  }
  fillDefaultText(container, chatId);
}

// Sends whatever the field holds, with the chat's quote and the selected instruction. The
// instruction and the quote are cleared even when the field was empty; the field itself is left to
// the caller.
void sendClickedDirectInstruction(core::Container& container) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const std::string chatId = chat->chatId;
  // Mirrors an empty draft to the user's other devices, since the text is about to leave the
  // field.
  sendInputInfo(chatId, "");
  const std::string text = fieldOf(container, chatId).text();
  auto quote = container.get(quotedMessageProvider, chatId);
  if (!text.empty()) {
    // Instruction and quote are copied, so the message and the test event carry the same values
    // even if the holders change in between.
    const proto::Instruction instruction = container.get(selectedInstructionProvider)->get();
    const QuotedMessage quoted = quote->state();
    MessageSender(container).sendTextMessage(text, chat->chatType, chatId, instruction, {},
                                             container.get(composerContentTypeProvider)->get(),
                                             quoted);
    // The quoted message's id goes along as the parent id.
    forwardTestEvent(container, quoted.msgId, chatId, kTestEventText, text, instruction);
    afterSend(container, chatId);
  }
  clearSelectedInstruction(container);
  clearQuotedMessage(*quote);
}

void sendChosenForm(core::Container& container, const std::string& formJson) {
  // Looked up on submission, so the form goes to the chat open now, which need not be the one open
  // when the dialog appeared.
  const auto chat = conversations::currentChat(container);
  if (chat) {
    const std::string chatId = chat->chatId;
    setFieldText(container, chatId, formJson);
    // The JSON passes through the field and is read back, so the message carries the field's
    // version of it.
    const std::string text = fieldOf(container, chatId).text();
    if (!text.empty()) {
      MessageSender(container).sendFormMessage(
          text, chat->chatType, chatId, container.get(selectedInstructionProvider)->get(), {});
      afterSend(container, chatId);
    }
    clearSelectedInstruction(container);
    fieldOf(container, chatId).clear();
  }
  // Done even when no chat is open.
  clearDeliveredText(container);
}

// Differs from sendChosenForm in that it forwards a test event, but neither jumps to the newest
// message nor moves the chat to the top, and leaves the last delivered text alone.
void sendClickedForm(core::Container& container, const std::string& formJson) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const std::string chatId = chat->chatId;
  setFieldText(container, chatId, formJson);
  const std::string text = fieldOf(container, chatId).text();
  if (!text.empty()) {
    const proto::Instruction instruction = container.get(selectedInstructionProvider)->get();
    MessageSender(container).sendFormMessage(text, chat->chatType, chatId, instruction, {});
    // The parent id is empty because a form is sent without the quote.
    forwardTestEvent(container, "", chatId, kTestEventForm, formJson, instruction);
  }
  clearSelectedInstruction(container);
  fieldOf(container, chatId).clear();
}

// The subscription is made here, so link clicks do not reach onInstructionLinkClicked until a
// listener has been created. The callback keeps the container's address, so the container must
// outlive the subscription.
InstructionLinkListener::InstructionLinkListener(core::Container& container) {
  auto* c = &container;
  clicks_ = core::eventBus().on<core::InstructionClickEvent>(
      [c](const core::InstructionClickEvent& e) { onInstructionLinkClicked(*c, e.instruction); });
}

const core::Provider<InstructionLinkListener> instructionLinkListenerProvider{
    "instructionLinkListenerProvider",
    [](core::Container& c) { return core::makeHolder<InstructionLinkListener>(c); }};

}  // namespace composer
