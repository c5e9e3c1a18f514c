// ChatMessageList: the open chat's messages, newest at the bottom, on a bottom-up
// ui::LazyList (rows built only around the viewport), with the "最新消息" chip and the
// "提到你" chips over its lower right corner. While it lives its scroll controller is the
// one of chatScrollControllerProvider, its MessageListPaging loads older and newer pages
// from its scroll listener, and it answers MsgLocationEvent and "MESSAGE-LIST-STANDBY".
// Going away stops voice playback and ends the subscriptions.
//
//   auto* messages = Gtk::make_managed<chat::ChatMessageList>(app::appContainer());
//   area.add(*messages);
//
// Rows come from buildMessageRow unless a row builder is given (tests, benchmarks).
// Main loop only.
#pragma once

#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/subscription.h"
#include "features/chat/views/chat_list_model.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class ScrolledWindow;
}

namespace core {
class Container;
}

namespace chat {

class LazyListScrollController;
class MentionChips;
class MessageListPaging;
class NewestMessageChip;

class ChatMessageList : public Gtk::Overlay {
 public:
  explicit ChatMessageList(core::Container& container, MessageRowBuilder rowBuilder = {});
  ~ChatMessageList() override;

  std::optional<int> findMessageRowIndex(const std::string& key) const;

  ui::LazyList& list() { return *list_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }
  const ChatListModel& model() const { return model_; }
  MessageListPaging& paging() { return *paging_; }
  NewestMessageChip& newestChip() { return *newestChip_; }
  MentionChips& mentionChips() { return *mentionChips_; }

 private:
  void showChat(const conversations::ConversationRow& chat);
  void updateChips();

  core::Container& container_;
  ChatListModel model_;
  std::string chatId_;  // the chat shown, "" for none
  Gtk::ScrolledWindow* scroller_;
  // Below the scroller: the room the mention chips float in while they show.
  Gtk::Widget* chipRoom_;
  ui::LazyList* list_;
  NewestMessageChip* newestChip_;
  MentionChips* mentionChips_;
  std::shared_ptr<LazyListScrollController> controller_;
  std::unique_ptr<MessageListPaging> paging_;
  core::Subscription messagesSubscription_;
  std::vector<core::Subscription> subscriptions_;
};

}  // namespace chat
