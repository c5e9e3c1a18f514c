/*
 * Builds a message's menu at the moment it opens and runs the entry chosen from it. contextNow()
 * gathers the open chat, the user's level and the message into one context. On opening, that
 * context is kept in opened_ and its titles from menuEntriesFor() become the items; choose() then
 * passes the same context and the title to runMenuEntry().
 */
#include "features/chat/views/message_context_menu.h"

#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/message_menu_entries.h"
#include "features/conversations/current_chat.h"

namespace chat {

namespace {

bool builtInMenuType(proto::ContentType type) {
  return type == proto::CONTENT_TYPE_TEXT || type == proto::CONTENT_TYPE_MARKDOWN ||
         type == proto::CONTENT_TYPE_HTML || type == proto::CONTENT_TYPE_POST;
}

}  // namespace

std::vector<std::string> menuEntriesFor(const core::MessageItem& message,
                                        proto::ChatType chatType, int myLevel) {
  // These four types are settled first, so a table registered for one of them in
  // messageMenuSlots() is not consulted.
  if (builtInMenuType(message.contentType)) {
    return messageMenuEntries(message, chatType, myLevel);
  }
  const auto& tables = messageMenuSlots().menusByType;
  auto it = tables.find(message.contentType);
  if (it == tables.end() || !it->second.entries) return {};
  return it->second.entries(message, chatType, myLevel);
}

MessageContextMenu::MessageContextMenu(core::Container& container, Gtk::Widget* child,
                                       MessageSource message,
                                       std::function<void()> onCopySelection)
    : container_(container),
      message_(std::move(message)),
      onCopySelection_(std::move(onCopySelection)) {
  set_visible_window(false);  // it only listens for the click
  add(*child);
  // The source is already called here, so it must be able to return a message during construction.
  // The key is set again on opening, as the row may show another message by then.
  key = message_().msgId;
  onDismissed = [] { core::appLog("onDismissed"); };
  itemsOnOpen = [this] {
    std::vector<app::ContextMenuItem> items;
    // Replaced on each opening, also by an empty value when no chat is open, so an earlier context
    // cannot linger.
    opened_ = contextNow();
    if (!opened_) return items;
    key = opened_->message.msgId;
    const auto& m = opened_->message;
    for (const std::string& title : menuEntriesFor(m, opened_->chat->chatType, opened_->myLevel)) {
      items.push_back(app::ContextMenuItem::entry(title));
    }
    return items;
  };
  onItemSelected = [this](const app::ContextMenuItem& item) { choose(item.label()); };
}

// The message sits behind a shared pointer so that the reference handed out stays valid however
// the source function is copied or moved.
MessageContextMenu::MessageContextMenu(core::Container& container, Gtk::Widget* child,
                                       core::MessageItem message,
                                       std::function<void()> onCopySelection)
    : MessageContextMenu(
          container, child,
          [kept = std::make_shared<core::MessageItem>(std::move(message))]()
              -> const core::MessageItem& { return *kept; },
          std::move(onCopySelection)) {}

std::optional<MessageMenuContext> MessageContextMenu::contextNow() const {
  conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!chat) return std::nullopt;
  MessageMenuContext context;
  context.container = &container_;
  // The method is const, while the anchor is taken as a non-const pointer.
  context.anchor = const_cast<MessageContextMenu*>(this);
  // Must come before the move below, which gives away the chat whose id is used here.
  context.myLevel = container_.get(chatInfoProvider, chat->chatId)->state().myLevel;
  context.chat = std::move(chat);
  context.message = message_();
  context.copySelection = onCopySelection_;
  return context;
}

// Works from a fresh context and leaves opened_ alone, so asking does not change what a later
// choice acts on.
std::vector<std::string> MessageContextMenu::entriesNow() const {
  auto context = contextNow();
  if (!context) return {};
  return menuEntriesFor(context->message, context->chat->chatType, context->myLevel);
}

void MessageContextMenu::choose(const std::string& title) {
  // Takes a copy, so the running entry keeps its context even if opened_ is replaced meanwhile.
  std::optional<MessageMenuContext> context = opened_ ? opened_ : contextNow();
  if (!context) return;
  runMenuEntry(*context, title);
}

}  // namespace chat
