/*
 * Supplies the message menu of a card: one function lists the entries for a message, another
 * carries out the chosen one, and installAgentCardMenu registers the pair for the A2UI content
 * type. The title text is the only link between the two, so an entry added to the list also needs
 * a branch for the same constant in runAgentCardMenuEntry.
 */
#include "features/agent_cards/card_menu.h"

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_edit_dialog.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_entries.h"
#include "features/chat/views/message_buttons.h"

namespace agent_cards {

namespace {

constexpr char kCardOwnSide[] = "right";

void editCardFromMenu(const chat::MessageMenuContext& context) {
  core::Container* container = context.container;
  // The callback below captures copies of the chat and the message, so it does not depend on
  // `context` when it runs; the container goes in as a bare pointer and must still exist then.
  conversations::ConversationRow chat = context.chat;
  core::MessageItem message = context.message;
  chat::MessageEditDialog::show(
      *context.anchor, *container, message.content.text(), message.contentType,
      [container, chat, message](const std::string& text, proto::ContentType type) {
        // A copy of the content goes out; the card keeps its text unless the service takes it.
        chat::submitMessageEdit(*container, chat, message, text, type).detach();
      },
      false);
}

}  // namespace

std::vector<std::string> agentCardMenuEntries(const core::MessageItem& message,
                                              proto::ChatType chatType, int myLevel) {
  std::vector<std::string> entries = {chat::kMenuCopyAll, chat::kMenuQuote, chat::kMenuForward,
                                      chat::kMenuMultiSelect};
  // Editing depends on the message's side alone, while mayRecall also takes the chat type and the
  // user's level into account.
  if (message.position == kCardOwnSide) entries.push_back(chat::kMenuEdit);
  if (chat::mayRecall(message, chatType, myLevel)) entries.push_back(chat::kMenuRecall);
  entries.push_back(chat::kMenuDelete);
  return entries;
}

void runAgentCardMenuEntry(const chat::MessageMenuContext& context, const std::string& title) {
  // Checked before the container is dereferenced here and the anchor in editCardFromMenu; if one
  // is missing, the choice is dropped silently.
  if (!context.container || !context.anchor || !context.chat) return;
  core::Container& container = *context.container;
  const core::MessageItem& m = context.message;
  if (title == chat::kMenuCopyAll) {
    chat::copyWithToast(m.content.text()).detach();
  } else if (title == chat::kMenuQuote) {
    chat::setQuotedMessage(container, m.msgId, kCardQuoteText, m.nickname, "", "", "", 0);
  } else if (title == chat::kMenuForward || title == chat::kMenuMultiSelect) {
    app::closeAllToasts();
    chat::runSharedMenuEntry(context, title);
  } else if (title == chat::kMenuEdit) {
    editCardFromMenu(context);
  } else if (title == chat::kMenuRecall) {
    chat::runSharedMenuEntry(context, title);
  } else if (title == chat::kMenuDelete) {
    chat::deleteMessageWithoutAsking(container, context.chat, m.msgId).detach();
  }
}

void installAgentCardMenu() {
  chat::messageMenuSlots().menusByType[proto::CONTENT_TYPE_A2UI] = {&agentCardMenuEntries,
                                                                    &runAgentCardMenuEntry};
}

}  // namespace agent_cards
