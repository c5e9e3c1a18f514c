// ChatListModel: the rows of the chat message list over one chat's published MessageList
// (index 0 the newest). It tells its ui::LazyList exactly what changed between two published
// lists (rows in at the newest or the oldest end, rows gone, records replaced in place, or
// else everything), and finds rows by key through an index kept with the list.
//
// Rows are not of one shape, so each list row is a holder whose content is built by the
// row builder only when the key bound to it changed; contents of rows that left the range
// wait in a small cache by key, so scrolling back and forth does not build them again.
// Main loop only.
#pragma once

#include <sigc++/connection.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "features/chat/message_list.h"
#include "ui/lists/lazy_list.h"

namespace core {
class Container;
}

namespace chat {

// Builds the content of the row for the message at `index`; the widget is handed over.
using MessageRowBuilder =
    std::function<Gtk::Widget*(core::Container&, const core::MessageItem&, int index)>;

// Rows of a kind above 0 are recycled for each other: a row of that kind keeps its content
// when it leaves the range, and `rebind` shows another message of the kind in it (false: it
// cannot, and a new content is built). Kind 0 rows go through the cache by key.
struct MessageRowRecycler {
  std::function<int(const core::MessageItem&)> kindOf;
  std::function<bool(Gtk::Widget& content, const core::MessageItem&, int index)> rebind;
  // A content shown again for the message it was built for (from the cache, or kept in its
  // row) applies what changed while it was out of sight.
  std::function<void(Gtk::Widget& content)> catchUp;
};

// A2UI cards: the msgId; every other message: msgId + "_" + editTime (0 when never edited).
std::string messageRowKey(const core::MessageItem& item);

class ChatListModel : public ui::LazyListModel {
 public:
  ChatListModel(core::Container& container, MessageRowBuilder builder,
                MessageRowRecycler recycler = {});
  ~ChatListModel() override;
  ChatListModel(const ChatListModel&) = delete;
  ChatListModel& operator=(const ChatListModel&) = delete;

  // The list told of every change; before it, no list is told.
  void attach(ui::LazyList* list) { list_ = list; }

  const MessageList& messages() const { return messages_; }
  // Shows `next`, telling the list what changed against the rows shown now.
  void update(const MessageList& next);
  // Shows `next` as a new set of rows (another chat).
  void replaceAll(const MessageList& next);
  // Shows chat `chatId` ("" for none) with its list `next`. The chat left is kept (its list,
  // key index and row heights) for a few switches: shown again, only what changed since is
  // told to the list, and its rows come back at their measured heights.
  void showChat(const std::string& chatId, const MessageList& next);
  // Binds the rows on screen again (the selection or the multi-select mode changed; rows
  // follow those by themselves and keep their contents, but may change height).
  void rebindAll();

  std::optional<int> findMessageRowIndex(const std::string& key) const;

  // Called after each change that moved or replaced rows (their indices changed).
  std::function<void()> onListChanged;

  // Contents built so far, and contents taken back from the cache.
  int builtRows() const { return builtRows_; }
  int cacheHits() const { return cacheHits_; }
  int cachedRows() const { return static_cast<int>(cache_.size()); }
  // Contents of recycled rows that were shown another message.
  int reboundRows() const { return reboundRows_; }

  // ui::LazyListModel.
  int rowCount() const override { return static_cast<int>(messages_.size()); }
  int rowKind(int index) const override;
  Gtk::Widget* createRow(int kind) override;
  void bindRow(Gtk::Widget& row, int index) override;
  void unbindRow(Gtk::Widget& row) override;
  std::string rowKey(int index) const override;
  std::optional<int> indexOfKey(const std::string& key) const override {
    return findMessageRowIndex(key);
  }

 private:
  class Holder;
  // A chat left, as it was shown.
  struct KeptChat {
    std::string chatId;
    MessageList messages;
    std::unordered_map<std::string, std::int64_t> keyOrdinal;
    std::int64_t top = 0;
    bool duplicateKeys = false;
    std::shared_ptr<const ui::LazyList::KeptHeights> heights;
  };
  struct Cached {
    std::string key;
    MessageRef item;
    Gtk::Widget* content;  // holds a reference
  };

  // A built content fits `item` when it was built for the same record, or, for an A2UI card,
  // for the same key (the card keeps its row through edits).
  void bindRecycled(Holder& holder, int index);
  // A new content for `item` (counted as built).
  Gtk::Widget* buildContent(const core::MessageItem& item, int index);
  static bool fits(const MessageRef& builtFor, const MessageRef& item);
  void stash(Holder& holder);
  Gtk::Widget* takeCached(const std::string& key, const MessageRef& item);
  void clearCache();
  // Contents pushed out of the cache are destroyed when the loop is idle, one at a time, so
  // a layout that binds new rows does not also tear down old row trees.
  void discard(Gtk::Widget* content);
  bool destroyOneDiscarded();

  // The key index: key -> ordinal of its first (newest) row; index = top_ - ordinal, so rows
  // in at either end leave the other ordinals as they are.
  void rebuildIndex();
  void indexRows(int from, int to, bool newestWins);
  void reindexKey(const std::string& before, const std::string& after, int index);
  void notifyChanged(const MessageList& before);

  core::Container& container_;
  MessageRowBuilder builder_;
  MessageRowRecycler recycler_;
  ui::LazyList* list_ = nullptr;
  std::string chatId_;
  MessageList messages_;
  std::list<KeptChat> keptChats_;  // most recently left first
  std::unordered_map<std::string, std::int64_t> keyOrdinal_;
  std::int64_t top_ = 0;
  bool duplicateKeys_ = false;
  std::list<Cached> cache_;              // most recently stashed first
  std::vector<Gtk::Widget*> discarded_;  // oldest first; each holds a reference
  sigc::connection discardIdle_;
  int builtRows_ = 0;
  int cacheHits_ = 0;
  int reboundRows_ = 0;
};

}  // namespace chat
