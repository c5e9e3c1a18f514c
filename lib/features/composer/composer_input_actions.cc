/*
 * Decides what Enter, a newline key, "@" and edited text do in the composer. The candidate holders
 * and the per-chat text controller in the container carry the state between the calls: a trigger
 * records where the "@" goes, text changes narrow the candidates, and Enter uses the highlighted
 * one or else sends. A send reads the text, the quote and the chosen instruction first and clears
 * them afterwards.
 */
#include "features/composer/composer_input_actions.h"

#include <chrono>
#include <memory>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/container.h"
#include "features/chat/chat_scroll.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/draft_sync.h"
#include "features/composer/mention_span_builder.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/mention_text_unicode.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"

namespace composer {

namespace {

using namespace std::chrono_literals;

constexpr auto kJumpToNewestDelay = 10ms;
// A chosen instruction of this type is sent as its name, in place of the typed text.
constexpr int kDirectSendType = 2;

}  // namespace

const core::Provider<core::StateHolder<proto::ContentType>> composerContentTypeProvider =
    core::stateProvider("composerContentTypeProvider", proto::CONTENT_TYPE_TEXT);
const core::Provider<core::StateHolder<std::string>> lastDeliveredTextProvider =
    core::stateProvider("lastDeliveredTextProvider", std::string());

ComposerInputSlots& composerInputSlots() {
  static ComposerInputSlots slots;
  return slots;
}

void onComposerEnter(core::Container& container) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const auto& instructions = container.get(instructionCandidatesProvider)->state();
  auto chosen = container.get(selectedInstructionProvider);
  // Id 0, the protobuf default, stands for no chosen instruction. Once one is chosen, Enter passes
  // on to the mentions or the send even if the list still has rows.
  if (!instructions.empty() && chosen->get().id() == 0) {
    const int index = container.get(selectedInstructionIndexProvider)->get();
    // Enter is used up here without sending when the index does not fit the list.
    if (index < 0 || index >= static_cast<int>(instructions.size())) return;
    // A copy is needed because instructions refers to the holder's own state, which is cleared
    // before the slot is called.
    const proto::Instruction picked = instructions[index];
    chosen->set(picked);
    clearInstructionCandidates(container);
    if (auto& apply = composerInputSlots().applyChosenInstruction) apply(container, picked, false);
    return;
  }
  const MentionCandidates candidates = container.get(mentionCandidatesProvider)->state();
  if (candidates.list.empty()) {
    sendComposerText(container, false);
    return;
  }
  const int index = container.get(selectedMentionIndexProvider)->get();
  // The list may have shrunk under a stale index: then nothing is chosen.
  if (index < 0 || index >= static_cast<int>(candidates.list.size())) return;
  const auto& user = candidates.list[index].user();
  // The offset is the one recorded at the trigger, not the present caret.
  container.get(mentionTextControllerProvider, chat->chatId)
      ->insertMentionAt(user.nickname(), user.userid(), candidates.atOffset);
  clearMentionCandidates(container);
}

void insertNewlineAtCaret(core::Container& container) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  insertAtCursor(*container.get(mentionTextControllerProvider, chat->chatId), "\n");
}

void jumpToNewestSoon(core::Container& container) {
  // A later send re-arms the jump, which lands on the same newest row. The timer holds
  // the scroll holder weakly: a container gone by then is left alone.
  static core::TimerHandle jumpToNewest;
  std::weak_ptr<core::StateHolder<chat::ChatScrollControllerRef>> scrollHolder =
      container.get(chat::chatScrollControllerProvider);
  jumpToNewest = core::clock().schedule(kJumpToNewestDelay, [scrollHolder] {
    auto holder = scrollHolder.lock();
    if (holder && !holder->disposed() && holder->get()) holder->get()->jumpTo(0);
  });
}

void sendComposerText(core::Container& container, bool force) {
  const auto chat = conversations::currentChat(container);
  if (!chat) return;
  const std::string chatId = chat->chatId;
  sendInputInfo(chatId, "");
  auto controller = container.get(mentionTextControllerProvider, chatId);
  // Built before anything is cleared, since both the text and the mentions come from the
  // controller.
  const ComposedMessage message = composeMessage(MentionSpanBuilder().build(*controller));
  auto quote = container.get(quotedMessageProvider, chatId);
  if (!message.text.empty() || force) {
    const proto::ContentType type = container.get(composerContentTypeProvider)->get();
    const proto::Instruction instruction = container.get(selectedInstructionProvider)->get();
    std::string text = message.text;
    // An instruction named "help" sends "/help". The mentions below still come from what was
    // typed.
    if (instruction.instructiontype() == kDirectSendType) text = "/" + instruction.name();
    std::vector<proto::User1> mentions;
    for (const auto& id : message.mentionedUserIds) {
      proto::User1 u;
      u.set_userid(id);
      mentions.push_back(std::move(u));
    }
    MessageSender(container).sendTextMessage(std::move(text), chat->chatType, chatId, instruction,
                                             std::move(mentions), type, quote->state());
    jumpToNewestSoon(container);
    moveChatToTop(container, chatId);
    container.get(conversations::selectedChatIdProvider)->set(chatId);
  }
  // The clearing also runs when nothing was sent, so Enter on an empty field removes the quote and
  // the chosen instruction too.
  clearSelectedInstruction(container);
  clearQuotedMessage(*quote);
  controller->clear();
  // Without this reset, entering the same text again after a send would count as unchanged in
  // onComposerTextChanged and be ignored.
  container.get(lastDeliveredTextProvider)->set("");
}

void onMentionTrigger(core::Container& container, const std::string& chatId) {
  auto controller = container.get(mentionTextControllerProvider, chatId);
  loadMentionCandidates(container, chatId, "").detach();
  // The "@" is not in the text yet, so the selection's base is the offset it will take when
  // nothing is selected: 3 for a caret at the end of "hi ".
  container.get(mentionCandidatesProvider)
      ->setTrigger(controller->selection().base, controller->text());
}

// Offsets count code points, not UTF-8 bytes, which is why chars() is searched and the result
// converted back. With "@ann bob", offset 0 and an empty trigger text, the search runs from 1 to
// the space at 4 and gives "ann".
std::optional<std::string> extractMentionKeyword(const MentionTextController& controller,
                                                 int atOffset, const std::string& textAtTrigger) {
  const TextSelection sel = controller.selection();
  // A caret right behind the "@" gives an empty keyword, which still counts as a mention in
  // progress; one further left gives none, and the caller closes the list.
  if (!sel.valid() || sel.start() < atOffset + 1) return std::nullopt;
  const std::u32string& chars = controller.chars();
  const std::u32string stops = toChars(textAtTrigger) + U" \n";
  const std::size_t from = static_cast<std::size_t>(atOffset + 1);
  // The text may have become shorter than the recorded offset; the view below must start within
  // it.
  if (from > chars.size()) return std::nullopt;
  std::size_t to = from;
  while (to < chars.size() && stops.find(chars[to]) == std::u32string::npos) ++to;
  return toUtf8(std::u32string_view(chars.data() + from, to - from));
}

void onComposerTextChanged(core::Container& container, const std::string& chatId,
                           const std::string& text) {
  auto delivered = container.get(lastDeliveredTextProvider);
  // A repeated report of the same text is dropped, except for a lone "/", which filters the
  // instructions again each time.
  if (text == delivered->get() && text != "/") return;
  delivered->set(text);
  if (!text.empty() && text[0] == '/') {
    filterInstructionCandidates(container, chatId, text);
  } else {
    clearInstructionCandidates(container);
    auto candidates = container.get(mentionCandidatesProvider);
    // The keyword is followed only while the member list has rows; with an empty list, no lookup
    // starts here.
    if (!candidates->state().list.empty()) {
      const auto keyword =
          extractMentionKeyword(*container.get(mentionTextControllerProvider, chatId),
                                candidates->state().atOffset, candidates->state().textAtTrigger);
      if (!keyword) {
        clearMentionCandidates(container);
      } else {
        loadMentionCandidates(container, chatId, *keyword).detach();
        // Set without waiting for the detached load, so the highlight starts at the first row
        // again for the new keyword.
        container.get(selectedMentionIndexProvider)->set(0);
      }
    }
  }
  if (draftSyncOn(container)) sendInputInfo(chatId, text);
}

}  // namespace composer
