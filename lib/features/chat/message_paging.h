// The chat page's paging and locating: the scroll listener that loads older and newer pages,
// the jump to a located message (a quote, the latest mention, a MsgLocationEvent), the return
// to the newest messages and the standby before a pushed message is inserted. One per chat
// page; it acts on the open chat and on chatScrollControllerProvider's controller, and its
// tasks end with it. The loads of the message list itself are MessageListNotifier's.
//
//   chat::MessageListPaging paging(container);
//   paging.subscribeBusEvents();                 // MsgLocationEvent, "MESSAGE-LIST-STANDBY"
//   controller->onScroll([&] { paging.onMessageListScroll(); });
//
// Main loop only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
struct MsgLocationEvent;
}  // namespace core

namespace chat {

class MessageListPaging {
 public:
  explicit MessageListPaging(core::Container& container);
  MessageListPaging(const MessageListPaging&) = delete;
  MessageListPaging& operator=(const MessageListPaging&) = delete;

  // The scroll listener: near the oldest end an older page, at offset 0 of a located window
  // the next newer page (the rows on screen kept in place).
  void onMessageListScroll();
  // Loads the window of `msgId` (sequence -1) or of `sequence` (empty id), shows its oldest
  // row, marks the chat located and loads the page before it. Ignored while one runs.
  core::Task<void> locateMessage(std::int64_t sequence, std::string msgId);
  // The "最新消息" button: the newest page, the mark cleared, the list back at offset 0.
  void jumpToNewest();
  // The mention chips: the last unseen mention record is taken and located.
  void jumpToLatestMention();

  // Bus handlers; subscribeBusEvents() subscribes both for the life of this object.
  void onLocationEvent(const core::MsgLocationEvent& event);
  void onTextEvent(const std::string& text);
  void subscribeBusEvents();

  bool locateIdle() const { return locateIdle_; }
  bool olderLoadIdle() const { return olderLoadIdle_; }

 private:
  core::Task<void> loadOlder(std::string chatId, int chatType);
  core::Task<void> loadNewer(std::string chatId, int chatType, double extentBefore);
  core::Task<void> scrollToNewestLater();

  core::Container& container_;
  bool locateIdle_ = true;
  bool olderPagingEnabled_ = true;
  bool olderLoadIdle_ = true;
  std::vector<core::Subscription> subscriptions_;
  core::TaskScope tasks_;  // last: its tasks end before the fields they use
};

}  // namespace chat
