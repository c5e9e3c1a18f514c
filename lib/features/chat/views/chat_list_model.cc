#include "features/chat/views/chat_list_model.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <algorithm>
#include <utility>

namespace chat {

namespace {

// Contents of rows that left the range, kept for scrolling back: about two screens of
// short messages.
constexpr std::size_t kCachedContents = 48;
// Discarded contents waiting for an idle loop; beyond this many they go at once (a loop
// that is never idle must not keep them all).
constexpr std::size_t kDiscardedAtMost = 32;
// Chats left that are kept for switching back: a key index and the heights of a 10,000
// message chat take about 1 MB.
constexpr std::size_t kKeptChats = 4;

bool sameMessage(const MessageRef& a, const MessageRef& b) {
  return a == b || a->msgId == b->msgId;
}

bool isCard(const core::MessageItem& item) { return item.contentType == proto::CONTENT_TYPE_A2UI; }

void releaseContent(Gtk::Widget* content) {
  GtkWidget* widget = content->gobj();
  gtk_widget_destroy(widget);
  g_object_unref(widget);
}

}  // namespace

std::string messageRowKey(const core::MessageItem& item) {
  if (isCard(item)) return item.msgId;
  return item.msgId + "_" + std::to_string(item.editTime);
}

// The list row: one content widget, swapped when the row shows another message.
class ChatListModel::Holder : public Gtk::Box {
 public:
  explicit Holder(int rowKind) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), kind(rowKind) {}

  // Takes the content out (with a reference for the caller), or null.
  Gtk::Widget* takeContent() {
    Gtk::Widget* out = content;
    if (!out) return nullptr;
    GObject* object = G_OBJECT(out->gobj());
    g_object_ref(object);
    remove(*out);
    // gtkmm gives a managed widget taken out of its container a floating reference of its
    // own. Left there, releasing the cached content would destroy its children but keep the
    // row itself (and its listeners) alive: the caller's reference is the only one.
    if (g_object_is_floating(object)) {
      g_object_ref_sink(object);
      g_object_unref(object);
    }
    content = nullptr;
    return out;
  }
  // `widget` either carries the caller's reference (adopt) or is new and floating.
  void setContent(Gtk::Widget* widget, bool adopt) {
    content = widget;
    pack_start(*widget, true, true);
    if (adopt) g_object_unref(widget->gobj());
    widget->show();
  }

  const int kind;
  std::string key;
  MessageRef item;
  Gtk::Widget* content = nullptr;
};

ChatListModel::ChatListModel(core::Container& container, MessageRowBuilder builder,
                             MessageRowRecycler recycler)
    : container_(container), builder_(std::move(builder)), recycler_(std::move(recycler)) {}

ChatListModel::~ChatListModel() {
  clearCache();
  discardIdle_.disconnect();
  for (Gtk::Widget* content : discarded_) releaseContent(content);
}

// ---- changes ----

void ChatListModel::replaceAll(const MessageList& next) {
  messages_ = next;
  rebuildIndex();
  if (list_) list_->reset();
  if (onListChanged) onListChanged();
}

void ChatListModel::showChat(const std::string& chatId, const MessageList& next) {
  if (!chatId_.empty() && list_ && !messages_.empty()) {
    keptChats_.push_front(KeptChat{chatId_, messages_, std::move(keyOrdinal_), top_, duplicateKeys_,
                                   list_->keepHeights()});
    keyOrdinal_.clear();
    if (keptChats_.size() > kKeptChats) keptChats_.pop_back();
  }
  chatId_ = chatId;
  auto kept = std::find_if(keptChats_.begin(), keptChats_.end(),
                           [&](const KeptChat& k) { return k.chatId == chatId; });
  if (kept == keptChats_.end() || chatId.empty()) {
    replaceAll(next);
    return;
  }
  messages_ = kept->messages;
  keyOrdinal_ = std::move(kept->keyOrdinal);
  top_ = kept->top;
  duplicateKeys_ = kept->duplicateKeys;
  auto heights = std::move(kept->heights);
  keptChats_.erase(kept);
  if (list_) list_->reset(std::move(heights));
  if (onListChanged) onListChanged();
  // What came or went while the chat was not shown.
  update(next);
}

void ChatListModel::update(const MessageList& next) {
  const MessageList before = messages_;
  const std::size_t n0 = before.size();
  const std::size_t n1 = next.size();
  if (n0 == 0 || n1 == 0) {
    replaceAll(next);
    return;
  }
  const std::size_t common = std::min(n0, n1);
  std::size_t prefix = 0;
  while (prefix < common && sameMessage(before[prefix], next[prefix])) ++prefix;
  std::size_t suffix = 0;
  while (suffix < common - prefix && sameMessage(before[n0 - 1 - suffix], next[n1 - 1 - suffix])) {
    ++suffix;
  }
  messages_ = next;
  const int p = static_cast<int>(prefix);
  if (prefix + suffix == n0 && n1 > n0) {
    const int count = static_cast<int>(n1 - n0);
    if (p == 0) {
      top_ += count;
      indexRows(0, count, true);
    } else if (prefix == n0) {
      indexRows(p, p + count, false);
    } else {
      rebuildIndex();
    }
    if (list_) list_->inserted(p, count);
  } else if (prefix + suffix == n1 && n0 > n1) {
    const int count = static_cast<int>(n0 - n1);
    if (p == 0) top_ -= count;
    rebuildIndex();
    if (list_) list_->removed(p, count);
  } else if (prefix + suffix < common) {
    replaceAll(next);
    return;
  }
  notifyChanged(before);
  if (n1 != n0 && onListChanged) onListChanged();
}

// Records replaced in place among the rows both lists hold.
void ChatListModel::notifyChanged(const MessageList& before) {
  const int n0 = static_cast<int>(before.size());
  const int n1 = static_cast<int>(messages_.size());
  // Rows kept from `before` sit at the newest end up to the first difference and at the
  // oldest end after it; with both lists lined up at either end, compare what matches.
  std::vector<std::pair<int, int>> runs;  // [from, to) in new indices
  auto compare = [&](int newIndex, int oldIndex) {
    const MessageRef& was = before[oldIndex];
    const MessageRef& now = messages_[newIndex];
    if (was == now || was->msgId != now->msgId) return;
    reindexKey(messageRowKey(*was), messageRowKey(*now), newIndex);
    if (!runs.empty() && runs.back().second == newIndex) {
      runs.back().second = newIndex + 1;
    } else {
      runs.emplace_back(newIndex, newIndex + 1);
    }
  };
  const int common = std::min(n0, n1);
  int i = 0;
  for (; i < common && sameMessage(before[i], messages_[i]); ++i) compare(i, i);
  const int head = i;
  std::vector<std::pair<int, int>> tail;
  for (int k = 0; k < common - head && sameMessage(before[n0 - 1 - k], messages_[n1 - 1 - k]);
       ++k) {
    tail.emplace_back(n1 - 1 - k, n0 - 1 - k);
  }
  std::reverse(tail.begin(), tail.end());
  for (const auto& [now, was] : tail) compare(now, was);
  if (!list_) return;
  for (const auto& [from, to] : runs) list_->changed(from, to - from);
}

void ChatListModel::rebindAll() {
  if (list_ && !messages_.empty()) list_->changed(0, rowCount());
}

// ---- the key index ----

void ChatListModel::rebuildIndex() {
  keyOrdinal_.clear();
  keyOrdinal_.reserve(messages_.size());
  top_ = static_cast<std::int64_t>(messages_.size()) - 1;
  duplicateKeys_ = false;
  indexRows(0, rowCount(), false);
}

void ChatListModel::indexRows(int from, int to, bool newestWins) {
  for (int i = from; i < to; ++i) {
    auto [it, inserted] = keyOrdinal_.try_emplace(messageRowKey(*messages_[i]), top_ - i);
    if (inserted) continue;
    duplicateKeys_ = true;
    if (newestWins) it->second = top_ - i;
  }
}

void ChatListModel::reindexKey(const std::string& before, const std::string& after, int index) {
  if (before == after) return;
  auto it = keyOrdinal_.find(before);
  if (it != keyOrdinal_.end() && it->second == top_ - index) {
    keyOrdinal_.erase(it);
    if (duplicateKeys_) {
      // Another row may carry the old key too: only a full pass knows.
      rebuildIndex();
      return;
    }
  }
  auto [slot, inserted] = keyOrdinal_.try_emplace(after, top_ - index);
  if (!inserted) {
    duplicateKeys_ = true;
    if (top_ - slot->second > index) slot->second = top_ - index;
  }
}

std::optional<int> ChatListModel::findMessageRowIndex(const std::string& key) const {
  auto it = keyOrdinal_.find(key);
  if (it == keyOrdinal_.end()) return std::nullopt;
  const std::int64_t index = top_ - it->second;
  if (index < 0 || index >= static_cast<std::int64_t>(messages_.size())) return std::nullopt;
  return static_cast<int>(index);
}

std::string ChatListModel::rowKey(int index) const {
  if (index < 0 || index >= rowCount()) return {};
  return messageRowKey(*messages_[index]);
}

// ---- rows ----

int ChatListModel::rowKind(int index) const {
  if (!recycler_.kindOf || !recycler_.rebind) return 0;
  return std::max(0, recycler_.kindOf(*messages_[index]));
}

Gtk::Widget* ChatListModel::createRow(int kind) { return new Holder(kind); }

bool ChatListModel::fits(const MessageRef& builtFor, const MessageRef& item) {
  return builtFor == item || isCard(*item);
}

void ChatListModel::bindRow(Gtk::Widget& row, int index) {
  auto& holder = static_cast<Holder&>(row);
  if (holder.kind > 0) {
    bindRecycled(holder, index);
    return;
  }
  const MessageRef& item = messages_[index];
  std::string key = messageRowKey(*item);
  if (holder.content && holder.key == key && fits(holder.item, item)) {
    holder.item = item;
    return;
  }
  stash(holder);
  if (Gtk::Widget* cached = takeCached(key, item)) {
    ++cacheHits_;
    if (recycler_.catchUp) recycler_.catchUp(*cached);
    holder.setContent(cached, true);
  } else {
    holder.setContent(buildContent(*item, index), false);
  }
  holder.key = std::move(key);
  holder.item = item;
}

// A recycled row keeps its content in place: showing another message there is cheaper than
// moving a cached one in, which takes it off the screen and puts it on again.
void ChatListModel::bindRecycled(Holder& holder, int index) {
  const MessageRef& item = messages_[index];
  std::string key = messageRowKey(*item);
  if (holder.content && holder.key == key && fits(holder.item, item)) {
    if (recycler_.catchUp) recycler_.catchUp(*holder.content);
  } else if (holder.content) {
    if (recycler_.rebind(*holder.content, *item, index)) {
      ++reboundRows_;
    } else {
      discard(holder.takeContent());
    }
  }
  if (!holder.content) holder.setContent(buildContent(*item, index), false);
  holder.key = std::move(key);
  holder.item = item;
}

Gtk::Widget* ChatListModel::buildContent(const core::MessageItem& item, int index) {
  ++builtRows_;
  Gtk::Widget* built = builder_ ? builder_(container_, item, index) : nullptr;
  return built ? built : Gtk::make_managed<Gtk::Box>();
}

void ChatListModel::unbindRow(Gtk::Widget& row) {
  auto& holder = static_cast<Holder&>(row);
  if (holder.kind == 0) stash(holder);
}

void ChatListModel::stash(Holder& holder) {
  Gtk::Widget* content = holder.takeContent();
  if (!content) return;
  cache_.push_front(Cached{holder.key, holder.item, content});
  holder.item.reset();
  while (cache_.size() > kCachedContents) {
    discard(cache_.back().content);
    cache_.pop_back();
  }
}

void ChatListModel::discard(Gtk::Widget* content) {
  discarded_.push_back(content);
  if (discarded_.size() > kDiscardedAtMost) {
    releaseContent(discarded_.front());
    discarded_.erase(discarded_.begin());
  }
  if (!discardIdle_.connected()) {
    discardIdle_ = Glib::signal_idle().connect([this] { return destroyOneDiscarded(); });
  }
}

bool ChatListModel::destroyOneDiscarded() {
  if (discarded_.empty()) return false;
  Gtk::Widget* content = discarded_.front();
  discarded_.erase(discarded_.begin());
  releaseContent(content);
  return !discarded_.empty();
}

Gtk::Widget* ChatListModel::takeCached(const std::string& key, const MessageRef& item) {
  for (auto it = cache_.begin(); it != cache_.end(); ++it) {
    if (it->key != key) continue;
    Gtk::Widget* content = it->content;
    const bool usable = fits(it->item, item);
    cache_.erase(it);
    if (usable) return content;
    releaseContent(content);
    return nullptr;
  }
  return nullptr;
}

void ChatListModel::clearCache() {
  for (const Cached& entry : cache_) releaseContent(entry.content);
  cache_.clear();
}

}  // namespace chat
