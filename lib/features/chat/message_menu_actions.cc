/*
 * Carries out the entry picked from a message's menu. runMenuEntry routes by content type: text,
 * Markdown, HTML and post messages are handled here, other types go to the handler registered for
 * them in the slots. Titles these four types don't treat specially fall through to
 * runSharedMenuEntry. Copy, recall, delete and edit start detached tasks, so these functions
 * return before the work is done. The slot table behind messageMenuSlots() is shared state that
 * start-up code fills; an empty slot makes its entry do nothing or only log.
 */
#include "features/chat/message_menu_actions.h"

#include <chrono>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/forward_dialog.h"
#include "features/chat/image_eviction.h"
#include "features/chat/message_edit_dialog.h"
#include "features/chat/message_list.h"
#include "features/chat/message_menu_entries.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/message_context_menu.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"

namespace chat {

namespace {

std::int64_t menuNowSeconds() {
  using namespace std::chrono;
  // Integer division drops the part below a second: 1999 ms gives 1.
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 1000;
}

// Only these two types skip the question; 删除 on a text or post message goes on to the shared
// entry, which asks.
bool deletesWithoutAsking(proto::ContentType type) {
  return type == proto::CONTENT_TYPE_HTML || type == proto::CONTENT_TYPE_MARKDOWN;
}

// Looks at the start of the string only: a string beginning with "http" or "https" passes,
// "/tmp/a.png" and "" do not.
bool webAddress(const std::string& url) { return url.rfind("http", 0) == 0; }

void quoteFromMenu(const MessageMenuContext& context) {
  const core::MessageItem& m = context.message;
  MenuQuote quote = menuQuoteOf(m);
  // A picture still being uploaded from here: the address its upload recorded, else none
  // (a path of this device means nothing to the other side).
  if (!quote.imageUrl.empty() && !webAddress(quote.imageUrl)) {
    auto& uploaded = context.container->get(messageListProvider, context.chat->chatId)
                         ->uploadedMediaUrls();
    auto it = uploaded.find(m.msgId);
    // Without a record the address becomes empty, so the quote keeps its text and picture name but
    // never carries the path.
    quote.imageUrl = it != uploaded.end() ? it->second : std::string();
  }
  // The quote lands in the chat that is open now, which setQuotedMessage looks up itself;
  // context.chat served only to find the upload record.
  setQuotedMessage(*context.container, m.msgId, quote.text, m.nickname, quote.imageName,
                   quote.imageUrl, quote.videoUrl, quote.videoDuration);
}

void editFromMenu(const MessageMenuContext& context) {
  core::Container* container = context.container;
  // The dialog calls back later, so the callback holds its own copies of the row and the message
  // and reads nothing from `context`. The container is held as a plain pointer and must outlive
  // the dialog.
  conversations::ConversationRow chat = context.chat;
  core::MessageItem message = context.message;
  MessageEditDialog::show(*context.anchor, *container, message.content.text(), message.contentType,
                          [container, chat, message](const std::string& text,
                                                     proto::ContentType type) {
                            submitMessageEdit(*container, chat, message, text, type).detach();
                          },
                          false);
}

}  // namespace

// Titles are matched by their text, so a menu must offer exactly the kMenu constants. True means
// that an action was started, not that it succeeded: the results of the detached tasks don't come
// back here.
bool runSharedMenuEntry(const MessageMenuContext& context, const std::string& title,
                        const std::string& imageUrl) {
  // An incomplete context gives the same false as an unknown title.
  if (!context.container || !context.anchor || !context.chat) return false;
  core::Container& container = *context.container;
  const core::MessageItem& m = context.message;
  if (title == kMenuCopyAll) {
    copyWithToast(copyAllTextOf(m)).detach();
  } else if (title == kMenuQuote) {
    quoteFromMenu(context);
  } else if (title == kMenuForward) {
    openForwardDialog(*context.anchor, container, context.chat->chatId, context.chat->chatType,
                      m.msgId);
  } else if (title == kMenuMultiSelect) {
    app::closeAllToasts();
    startMultiSelectWith(container, m);
  } else if (title == kMenuRecall) {
    // Only recall and delete use imageUrl; runMenuEntry leaves it at its default "".
    recallMessage(*context.anchor, container, context.chat, m.msgId, imageUrl).detach();
  } else if (title == kMenuDelete) {
    deleteMessage(*context.anchor, container, context.chat, m.msgId, imageUrl).detach();
  } else {
    return false;
  }
  return true;
}

void runMenuEntry(const MessageMenuContext& context, const std::string& title) {
  if (!context.container || !context.anchor || !context.chat) return;
  const core::MessageItem& m = context.message;
  switch (m.contentType) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_MARKDOWN:
    case proto::CONTENT_TYPE_HTML:
    case proto::CONTENT_TYPE_POST:
      break;
    default: {
      // The lookup uses find, so an unregistered type adds no empty menu to the table. The handler
      // is tested too, because calling an empty std::function throws.
      const auto& tables = messageMenuSlots().menusByType;
      auto it = tables.find(m.contentType);
      if (it != tables.end() && it->second.onSelected) it->second.onSelected(context, title);
      return;
    }
  }
  if (title == kMenuCopy) {
    // The bubble copies its selection, or its whole text when nothing is selected.
    if (context.copySelection) {
      context.copySelection();
    } else {
      core::appLog("复制: 气泡没有可复制的选择");
    }
  } else if (title == kMenuDelete && deletesWithoutAsking(m.contentType)) {
    // Must be tested before the shared entries, which know the same title but ask first.
    deleteMessageWithoutAsking(*context.container, context.chat, m.msgId).detach();
  } else if (title == kMenuEdit) {
    editFromMenu(context);
  } else {
    // The result is dropped: a title unknown there as well does nothing.
    runSharedMenuEntry(context, title);
  }
}

void setQuotedMessage(core::Container& container, const std::string& msgId,
                      const std::string& text, const std::string& senderName,
                      const std::string& imageName, const std::string& imageUrl,
                      const std::string& videoUrl, std::int64_t videoDuration) {
  const conversations::ConversationRow chat = conversations::currentChat(container);
  auto& set = messageMenuSlots().setQuotedMessage;
  if (!chat || !set) return;
  QuoteRequest quote;
  quote.msgId = msgId;
  // For example sender "Ann" and text "hello" give "Ann: hello"; an empty text leaves "Ann: ".
  quote.preview = senderName + ": " + text;
  quote.imageName = imageName;
  quote.senderName = senderName;
  quote.imageUrl = imageUrl;
  quote.videoUrl = videoUrl;
  quote.videoDuration = videoDuration;
  set(container, chat->chatId, quote);
}

void startMultiSelectWith(core::Container& container, const core::MessageItem& message) {
  if (auto& start = messageMenuSlots().startMultiSelectWith) {
    start(container, message);
  } else {
    core::appLog("多选尚不可用: " + message.msgId);
  }
}

// Reached through the recall slot that installMessageMenus fills. The checks come first, so a
// refused recall leaves the list, the conversation row and the cached picture as they were.
void applyRecallResult(core::Container& container, const RecallRequest& request,
                       const proto::common::ThinResponse& answer) {
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    return;
  }
  // front() on an empty vector is undefined, so this guard must stay ahead of its use below. Only
  // the first id is marked.
  if (request.msgIds.empty()) return;
  const std::int64_t now = menuNowSeconds();
  // Marks the message and the replies that quote it, in one publish.
  container.get(messageListProvider, request.chatId)->applyRecall(request.msgIds.front(), now);
  container.get(conversations::conversationListProvider)->markConversationRecalled(request.chatId);
  // Both tests are needed: the list may be empty, or hold "" for a message without a picture to
  // forget.
  if (!request.imageUrls.empty() && !request.imageUrls.front().empty()) {
    evictCachedImage(request.imageUrls.front()).detach();
  }
}

// Created on the first call and kept until the program ends, so installers and menus work on the
// same object whatever order they run in.
MessageMenuSlots& messageMenuSlots() {
  static MessageMenuSlots slots;
  return slots;
}

void installMessageMenus() {
  bubbleSlots().messageContextMenu = [](core::Container& container, Gtk::Widget* bubble,
                                        std::function<const core::MessageItem&()> message,
                                        std::function<void()> copySelection) -> Gtk::Widget* {
    // A managed widget belongs to the parent it is put into, so the caller has to place it and
    // must not delete it.
    return Gtk::make_managed<MessageContextMenu>(container, bubble, std::move(message),
                                                 std::move(copySelection));
  };
  rowSlots().wrapInMessageMenu = [](core::Container& container, Gtk::Widget* content,
                                    const core::MessageItem& message) -> Gtk::Widget* {
    return Gtk::make_managed<MessageContextMenu>(container, content, message);
  };
  recallAnswerSlots().applyRecallResult = &applyRecallResult;
}

}  // namespace chat
