// MessageListNotifier: the messages of one chat, newest first (descending sequence), as the
// chat page, the push hub, the composer and the menus share them.
//
//   auto list = container.get(chat::messageListProvider, chatId);
//   list->addMessage(item, proto::CT_GROUP, proto::SENDER_TYPE_USER);   // a push
//   auto sub = list->listen([](const chat::MessageList& messages) { ... });
//
// Items are immutable records shared between published lists: an edit or a recall makes a
// new record for the changed items only, so a view can tell a changed row by its pointer.
// The send path changes its local item by findMessage, a copy, and replaceMessage.
//
// Items sent from this device that the server has not confirmed (pending, or failed with
// their failInfo) carry a provisional sequence one above the newest. They always stay at the
// newest end: a page that replaces the list keeps them on top, numbered above its newest
// sequence; a located window (loadMessagesAround) holds them aside until the newest page is
// back. Reload positions (the gap rule, opening a chat, loadNewerMessages) come from
// lastServerSequence(), never from a provisional one; opening a chat must load from
// lastServerSequence() as well.
//
// Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
struct MessageEdit;
}  // namespace core

namespace proto {
class MsgListResponseMsgItem;
}

namespace chat {

using MessageRef = std::shared_ptr<const core::MessageItem>;
// Records replaced in place: (before, after).
using ItemChanges = std::vector<std::pair<MessageRef, MessageRef>>;

// One published list: an immutable view, position 0 the newest. Lists that only grew at the
// newest end share their storage, so publishing after a push costs O(1), not O(n).
class MessageList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = MessageRef;
    using difference_type = std::ptrdiff_t;
    using pointer = const MessageRef*;
    using reference = const MessageRef&;

    const_iterator() = default;
    const_iterator(const MessageList* list, std::size_t index) : list_(list), index_(index) {}
    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[index_ + n]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return {list_, index_++}; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return {list_, index_--}; }
    const_iterator& operator+=(difference_type n) { return index_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return index_ -= n, *this; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.index_ == b.index_;
    }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) {
      return a.index_ <=> b.index_;
    }

   private:
    const MessageList* list_ = nullptr;
    std::size_t index_ = 0;
  };

  MessageList() = default;
  // From items newest first.
  explicit MessageList(const std::vector<MessageRef>& newestFirst);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // 0 is the newest.
  const MessageRef& operator[](std::size_t i) const { return (*store_)[size_ - 1 - i]; }
  const MessageRef& front() const { return (*this)[0]; }
  const MessageRef& back() const { return (*this)[size_ - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

  std::vector<MessageRef> toVector() const { return {begin(), end()}; }
  // This list with `item` in front; shares the storage when this list is its newest version.
  MessageList withNewest(MessageRef item) const;

 private:
  // Oldest first, so the newest end grows by push_back; only the list whose size equals the
  // store's may grow it, and no list reads past its own size.
  std::shared_ptr<std::deque<MessageRef>> store_ = std::make_shared<std::deque<MessageRef>>();
  std::size_t size_ = 0;
};

class MessageListNotifier : public core::Notifier<MessageList> {
 public:
  MessageListNotifier(core::Container& container, std::string chatId);

  const std::string& chatId() const { return chatId_; }
  const MessageList& messages() const { return state(); }

  // A pushed message (with the push's chat and sender type) or a local one (sequence 0):
  // ignored when kept, inserted at the newest end, or a reload by sequence on a gap.
  void addMessage(core::MessageItem item, proto::ChatType chatType = proto::CT_UNKNOWN,
                  proto::SenderType senderType = proto::SENDER_TYPE_UNKNOWN);
  // The send path's own message (sequence 0), entered in the send record as well: only such
  // an item may name files of this device. A push, even one of sequence 0, never is.
  void addSentMessage(core::MessageItem item);
  // The item `msgId` is one this device sent and still holds as it made it, whatever its send
  // state: not since replaced by the server's copy, edited from elsewhere or removed.
  bool sentFromThisDevice(const std::string& msgId) const { return sentHere_.contains(msgId); }
  // Also true for a local item held aside while a located window is shown.
  bool containsMessage(const std::string& msgId) const;
  // The newest item's sequence (provisional for a local item), 0 when empty.
  std::int64_t lastSequence() const;
  // The newest sequence the server gave (local unconfirmed items skipped), 0 when none.
  std::int64_t lastServerSequence() const;
  // The first item with that msgId, held-aside local items included.
  MessageRef findMessage(const std::string& msgId) const;
  void replaceMessage(core::MessageItem item);
  void removeMessage(const std::string& msgId);
  void applyEdit(const core::MessageEdit& edit);
  void applyRecall(const std::string& msgId, std::int64_t recallValue);
  void applyStreamChunk(const std::string& msgId, const std::string& text);
  void clearMessages();
  // msgId -> image address of a finished upload from this device (the send path writes it).
  std::map<std::string, std::string>& uploadedMediaUrls() { return uploadedMediaUrls_; }

  // Loads (message_paging.cc). loadMessagesBySequence starts fetchMessagesBySequence and
  // returns; one runs at a time, and asks made meanwhile become one more reload, from the
  // lowest sequence asked, when it is back. The others complete when the list is published.
  // Failures are raised and leave the list as it was.
  void loadMessagesBySequence(proto::ChatType chatType, std::string chatId,
                              std::int64_t sequence = 0);
  core::Task<void> fetchMessagesBySequence(proto::ChatType chatType, std::string chatId,
                                           std::int64_t sequence);
  core::Task<void> loadOlderMessages(proto::ChatType chatType, std::string chatId);
  core::Task<void> loadMessagesAround(proto::ChatType chatType, std::string chatId,
                                      std::int64_t sequence, std::string msgId);
  core::Task<void> loadNewerMessages(proto::ChatType chatType, std::string chatId);

  // The answers of those loads, applied to the list as it is now.
  void applySequencePage(std::int64_t sequence, std::vector<core::MessageItem> page,
                         std::int64_t total);
  void applyOlderPage(std::vector<core::MessageItem> page);
  void applyAroundPage(std::vector<core::MessageItem> page);
  // False when the page was empty (the newest end is reached).
  bool applyNewerPage(std::vector<core::MessageItem> page);

  // Local unconfirmed items taken out of a located window.
  std::size_t heldAsideCount() const { return heldAside_.size(); }

 private:
  bool isLocalUnconfirmed(const core::MessageItem& item) const;
  // A local item that a fetched page lists is delivered: it is local no more.
  void confirmListed(const std::vector<MessageRef>& fetched);
  // Keeps and publishes `items` (newest first), rebuilding the index.
  void publish(std::vector<MessageRef> items);
  void publish(MessageList list);
  // `items` holds the kept msgIds in their places, some records replaced as `changes` says.
  void publishChanged(std::vector<MessageRef> items, const ItemChanges& changes);
  void rebuildIndex(const MessageList& kept);
  // Local unconfirmed items of the kept list (and the held ones) on top of `items`, numbered
  // above its newest server sequence.
  std::vector<MessageRef> withLocalOnTop(std::vector<MessageRef> items, bool takeHeld);
  std::vector<MessageRef> substituted(const std::string& msgId, const MessageRef& by) const;
  // Runs the reload and then the follow-ups asked for while it was on its way.
  core::Task<void> runReloads(proto::ChatType chatType, std::string chatId, std::int64_t sequence);

  struct Reload {
    proto::ChatType chatType;
    std::string chatId;
    std::int64_t sequence;
  };

  core::Container& container_;
  std::string chatId_;
  // msgId -> first kept item; its size differs from the list's when the list holds copies.
  std::unordered_map<std::string, MessageRef> index_;
  bool sorted_ = true;  // the kept list is in descending sequence
  // msgIds of the messages added from this device (sequence 0 when added).
  std::unordered_set<std::string> localIds_;
  // The send record: msgIds of the items the send path added whose content is still its own.
  std::unordered_set<std::string> sentHere_;
  std::vector<MessageRef> heldAside_;  // newest first
  std::map<std::string, std::string> uploadedMediaUrls_;
  bool reloading_ = false;
  std::optional<Reload> nextReload_;
};

extern const core::FamilyProvider<MessageListNotifier> messageListProvider;

// Fills the push hub's message-list slots and the scroll slots (chat_slots.h).
void installMessageListSlots();

// A listed message as a list item.
core::MessageItem messageItemOf(const proto::MsgListResponseMsgItem& item);

}  // namespace chat
