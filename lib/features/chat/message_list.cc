/*
 * Keeps the messages of a chat newest first and publishes a fresh list for a change, so that lists
 * handed out earlier stay as they were. Pushes and local items come in through addMessage, fetched
 * pages through the page methods, and edits, recalls and stream chunks replace single records in
 * place. The index, the sorted flag and the set of local ids must stay in step with the published
 * list. The publish overload taking a vector renews the first two itself, while the one taking a
 * MessageList expects them to be right already.
 */
#include "features/chat/message_list.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/push/push_records.h"
#include "core/state/container.h"

namespace chat {

namespace {

constexpr char kRecalledQuote[] = "已撤回消息";
constexpr char kHtmlQuote[] = "HTML消息";

std::int64_t nowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Equal sequences compare as neither first, so stable_sort leaves them in the order given and
// is_sorted accepts them.
bool newerFirst(const MessageRef& a, const MessageRef& b) { return a->sequence > b->sequence; }

// First occurrence by msgId wins.
std::vector<MessageRef> withoutCopies(std::vector<MessageRef> items) {
  std::unordered_set<std::string> seen;
  seen.reserve(items.size());
  // insert reports false for an id already seen, which marks the later copy for removal. Callers
  // therefore put the copy that should survive in front.
  std::erase_if(items, [&seen](const MessageRef& m) { return !seen.insert(m->msgId).second; });
  return items;
}

std::vector<MessageRef> refsOf(std::vector<core::MessageItem> page) {
  std::vector<MessageRef> out;
  out.reserve(page.size());
  for (auto& item : page) out.push_back(std::make_shared<const core::MessageItem>(std::move(item)));
  return out;
}

// Items first, then `rest`.
std::vector<MessageRef> joined(std::vector<MessageRef> items, const MessageList& rest) {
  items.insert(items.end(), rest.begin(), rest.end());
  return items;
}

// The quote text "name: text" with its text part replaced; unchanged without a colon.
std::string rewrittenQuote(const std::string& quote, const std::string& text) {
  // The cut is at the first colon: "Ann: hi" with the text "bye" becomes "Ann: bye".
  const auto colon = quote.find(':');
  if (colon == std::string::npos) return quote;
  return quote.substr(0, colon + 1) + " " + text;
}

}  // namespace

MessageList::MessageList(const std::vector<MessageRef>& newestFirst)
    : store_(std::make_shared<std::deque<MessageRef>>(newestFirst.rbegin(), newestFirst.rend())),
      size_(newestFirst.size()) {}

// With three items in both list and store, the new item becomes the store's fourth and this list
// still reads only its three. A second call on this same list then finds four against three and
// copies its own three first, so the two successors never see each other's item.
MessageList MessageList::withNewest(MessageRef item) const {
  MessageList out;
  if (store_->size() == size_) {
    out.store_ = store_;
  } else {
    out.store_ = std::make_shared<std::deque<MessageRef>>(store_->begin(), store_->begin() + size_);
  }
  // push_back on a deque leaves references to its elements valid, so a MessageRef reference taken
  // from an older list survives the growth.
  out.store_->push_back(std::move(item));
  out.size_ = size_ + 1;
  return out;
}

MessageListNotifier::MessageListNotifier(core::Container& container, std::string chatId)
    : Notifier(MessageList{}, "message list disposed"),
      container_(container),
      chatId_(std::move(chatId)) {}

// Both conditions are needed: an unsuccessful status alone may belong to a record from elsewhere,
// and a local id whose status has turned to success counts as a server item.
bool MessageListNotifier::isLocalUnconfirmed(const core::MessageItem& item) const {
  return item.sendStatus != core::MessageSendStatus::success && localIds_.contains(item.msgId);
}

void MessageListNotifier::addMessage(core::MessageItem item, proto::ChatType chatType,
                                     proto::SenderType senderType) {
  // This covers items held aside too, so a repeated push cannot bring one in a second time.
  if (containsMessage(item.msgId)) return;
  // A record that arrives from outside under an old id of this device's is not its own.
  sentHere_.erase(item.msgId);
  // A one-to-one chat with a bot reloads under the bot chat type; other chat types pass through
  // unchanged.
  const proto::ChatType reloadType =
      chatType == proto::CT_P2P && senderType == proto::SENDER_TYPE_BOT ? proto::CT_BOT : chatType;
  const std::int64_t s = item.sequence;
  const MessageList& kept = messages();

  if (s == 0) {
    // Sent from this device: on top with a provisional sequence.
    item.sequence = lastSequence() + 1;
    // From here isLocalUnconfirmed can recognise the item, so the id has to be in the set before
    // listeners run.
    localIds_.insert(item.msgId);
    auto ref = std::make_shared<const core::MessageItem>(std::move(item));
    // publish(MessageList) does not touch the index, so the entry is added by hand before the list
    // goes out.
    index_.emplace(ref->msgId, ref);
    sorted_ = sorted_ && (kept.empty() || ref->sequence >= kept.front()->sequence);
    publish(kept.withNewest(std::move(ref)));
    return;
  }

  // Provisional sequences of local items say nothing about what the server holds.
  const std::int64_t last = lastServerSequence();
  // At or below the newest server sequence the item is not inserted but fetched: with 10 as the
  // newest, a push of 7 asks for a reload from 6.
  if (s <= last) {
    loadMessagesBySequence(reloadType, chatId_, s - 1);
    return;
  }
  // Only the direct successor may be inserted. With 10 as the newest, a push of 13 reloads from 10
  // so that the items between come along; without a known chat type the push is dropped.
  if (s != last + 1) {
    if (chatType != proto::CT_UNKNOWN) loadMessagesBySequence(reloadType, chatId_, last);
    return;
  }

  auto ref = std::make_shared<const core::MessageItem>(std::move(item));
  const bool localOnTop = !kept.empty() && isLocalUnconfirmed(*kept.front());
  // Equal sizes mean that no msgId occurs twice, as the index has one entry for each id. A local
  // item on top rules this path out because it would have to be renumbered.
  if (sorted_ && !localOnTop && index_.size() == kept.size()) {
    // The usual push: the list stays sorted and free of copies with the item in front.
    index_.emplace(ref->msgId, ref);
    publish(kept.withNewest(std::move(ref)));
    return;
  }
  // Say the server's newest is 10 and a local item sits above it as 11. A push of 11 ties with it,
  // and withLocalOnTop then lifts the local item to 12. Held items stay aside, since the newest
  // page is not what brought this one.
  auto items = withoutCopies(joined({std::move(ref)}, kept));
  std::stable_sort(items.begin(), items.end(), newerFirst);
  publish(withLocalOnTop(std::move(items), false));
}

void MessageListNotifier::addSentMessage(core::MessageItem item) {
  if (item.sequence != 0 || containsMessage(item.msgId)) return;
  const std::string msgId = item.msgId;
  addMessage(std::move(item));
  // This must follow addMessage, which erases the id from the send record.
  sentHere_.insert(msgId);
}

bool MessageListNotifier::containsMessage(const std::string& msgId) const {
  if (index_.contains(msgId)) return true;
  return std::any_of(heldAside_.begin(), heldAside_.end(),
                     [&msgId](const MessageRef& m) { return m->msgId == msgId; });
}

std::int64_t MessageListNotifier::lastSequence() const {
  return messages().empty() ? 0 : messages().front()->sequence;
}

// With local items at 12 and 11 above a server item at 10 the result is 10, so a reload does not
// skip what the server has numbered 11 and 12.
std::int64_t MessageListNotifier::lastServerSequence() const {
  for (const auto& m : messages()) {
    if (!isLocalUnconfirmed(*m)) return m->sequence;
  }
  return 0;
}

MessageRef MessageListNotifier::findMessage(const std::string& msgId) const {
  if (auto it = index_.find(msgId); it != index_.end()) return it->second;
  for (const auto& m : heldAside_) {
    if (m->msgId == msgId) return m;
  }
  return nullptr;
}

// A null `by` drops the item. The whole list is walked, so further copies of the same msgId are
// treated alike.
std::vector<MessageRef> MessageListNotifier::substituted(const std::string& msgId,
                                                         const MessageRef& by) const {
  std::vector<MessageRef> out;
  out.reserve(messages().size());
  for (const auto& m : messages()) {
    if (m->msgId != msgId) {
      out.push_back(m);
    } else if (by) {
      out.push_back(by);
    }
  }
  return out;
}

void MessageListNotifier::replaceMessage(core::MessageItem item) {
  auto ref = std::make_shared<const core::MessageItem>(std::move(item));
  for (auto& m : heldAside_) {
    if (m->msgId == ref->msgId) m = ref;
  }
  ItemChanges changes;
  std::vector<MessageRef> items = messages().toVector();
  for (auto& m : items) {
    if (m->msgId != ref->msgId) continue;
    changes.emplace_back(m, ref);
    m = ref;
  }
  // An unknown msgId leaves `changes` empty, and the same records are published again.
  publishChanged(std::move(items), changes);
}

void MessageListNotifier::removeMessage(const std::string& msgId) {
  std::erase_if(heldAside_, [&msgId](const MessageRef& m) { return m->msgId == msgId; });
  // Forgetting the id here keeps localIds_ and heldAside_ in step, which confirmListed relies on.
  localIds_.erase(msgId);
  sentHere_.erase(msgId);
  publish(substituted(msgId, nullptr));
}

namespace {

// `items` with `change` applied to each; unchanged items are kept as they are. The pairs of
// old and new records go to `changes` when given.
template <class F>
std::vector<MessageRef> transformed(const std::vector<MessageRef>& items, F change,
                                    ItemChanges* changes = nullptr) {
  std::vector<MessageRef> out;
  out.reserve(items.size());
  for (const auto& m : items) {
    std::optional<core::MessageItem> changed = change(*m);
    if (!changed) {
      out.push_back(m);
      continue;
    }
    out.push_back(std::make_shared<const core::MessageItem>(std::move(*changed)));
    if (changes) changes->emplace_back(m, out.back());
  }
  return out;
}

}  // namespace

void MessageListNotifier::applyEdit(const core::MessageEdit& edit) {
  const std::int64_t editTime = nowMillis();
  // Replies show a fixed label for HTML content instead of its markup.
  const std::string quoteText =
      edit.contentType == proto::CONTENT_TYPE_HTML ? kHtmlQuote : edit.content.text();
  // The edited content comes from elsewhere: the item names no file of this device any more.
  sentHere_.erase(edit.msgId);
  auto change = [&](const core::MessageItem& m) -> std::optional<core::MessageItem> {
    if (m.msgId == edit.msgId) {
      core::MessageItem out = m;
      out.content = edit.content;
      out.contentType = edit.contentType;
      out.editTime = editTime;
      return out;
    }
    // Quotes without a colon would come back unchanged, so they are passed over here and keep
    // their record.
    if (m.parentId == edit.msgId && m.content.parent().find(':') != std::string::npos) {
      core::MessageItem out = m;
      out.content.set_parent(rewrittenQuote(m.content.parent(), quoteText));
      return out;
    }
    return std::nullopt;
  };
  // The index covers the published list only, so changes to held items need not be collected.
  heldAside_ = transformed(heldAside_, change);
  ItemChanges changes;
  auto items = transformed(messages().toVector(), change, &changes);
  publishChanged(std::move(items), changes);
}

void MessageListNotifier::applyRecall(const std::string& msgId, std::int64_t recallValue) {
  auto change = [&](const core::MessageItem& m) -> std::optional<core::MessageItem> {
    if (m.msgId == msgId) {
      core::MessageItem out = m;
      out.isRecall = recallValue;
      return out;
    }
    // Unlike an edit, a recall replaces the whole quote, the name included, and empties the
    // parent's image and video fields in the reply.
    if (m.parentId == msgId) {
      core::MessageItem out = m;
      out.content.set_parent(kRecalledQuote);
      out.content.set_parentimgname("");
      out.content.set_parentimgurl("");
      out.content.set_parentvideourl("");
      out.content.set_parentvideoduration(0);
      return out;
    }
    return std::nullopt;
  };
  heldAside_ = transformed(heldAside_, change);
  ItemChanges changes;
  auto items = transformed(messages().toVector(), change, &changes);
  publishChanged(std::move(items), changes);
}

// The text is appended as it comes, so chunks must arrive in order and once each.
void MessageListNotifier::applyStreamChunk(const std::string& msgId, const std::string& text) {
  auto change = [&](const core::MessageItem& m) -> std::optional<core::MessageItem> {
    if (m.msgId != msgId) return std::nullopt;
    core::MessageItem out = m;
    out.content.set_text(m.content.text() + text);
    return out;
  };
  ItemChanges changes;
  auto items = transformed(messages().toVector(), change, &changes);
  publishChanged(std::move(items), changes);
}

void MessageListNotifier::clearMessages() {
  heldAside_.clear();
  sentHere_.clear();
  // The type is spelled out because bare braces would fit both publish overloads.
  publish(std::vector<MessageRef>{});
}

void MessageListNotifier::applySequencePage(std::int64_t sequence,
                                            std::vector<core::MessageItem> page,
                                            std::int64_t total) {
  auto fetched = refsOf(std::move(page));
  // Delivered items must lose their local mark first. Otherwise the old local record would be kept
  // on top beside the server's copy.
  confirmListed(fetched);
  // The newest page is back either way: local items held aside return on top.
  if (sequence != 0 && static_cast<std::int64_t>(fetched.size()) >= total) {
    // The fetched records go in front so that withoutCopies keeps them over the older ones.
    auto items = withoutCopies(joined(std::move(fetched), messages()));
    std::stable_sort(items.begin(), items.end(), newerFirst);
    publish(withLocalOnTop(std::move(items), true));
  } else {
    auto kept = messages().toVector();
    // In this branch the page replaces the list, and only unconfirmed local items are carried
    // over.
    std::erase_if(kept, [this](const MessageRef& m) { return !isLocalUnconfirmed(*m); });
    publish(withLocalOnTop(joined(std::move(fetched), MessageList(kept)), true));
  }
}

void MessageListNotifier::applyOlderPage(std::vector<core::MessageItem> page) {
  auto items = messages().toVector();
  auto older = refsOf(std::move(page));
  confirmListed(older);
  // Nothing is sorted or deduplicated here. If the page overlaps the list, the index ends up
  // smaller than the list, which sends the next inserted push down the slower path that removes
  // copies.
  items.insert(items.end(), older.begin(), older.end());
  publish(std::move(items));
}

void MessageListNotifier::applyAroundPage(std::vector<core::MessageItem> page) {
  auto window = refsOf(std::move(page));
  confirmListed(window);
  std::vector<MessageRef> held;
  for (const auto& m : messages()) {
    if (isLocalUnconfirmed(*m)) held.push_back(m);
  }
  // Items still in the list were added after those already held, so they go first to keep
  // newest-first order.
  held.insert(held.end(), heldAside_.begin(), heldAside_.end());
  heldAside_ = std::move(held);
  publish(std::move(window));
}

bool MessageListNotifier::applyNewerPage(std::vector<core::MessageItem> page) {
  if (page.empty()) {
    // An empty page means that the window has reached the newest end, so the held items can
    // return.
    if (!heldAside_.empty()) publish(withLocalOnTop(messages().toVector(), true));
    return false;
  }
  auto newer = refsOf(std::move(page));
  confirmListed(newer);
  // The page is not sorted, so it has to come newest first and lie above the kept items.
  auto items = withoutCopies(joined(std::move(newer), messages()));
  publish(withLocalOnTop(std::move(items), false));
  return true;
}

void MessageListNotifier::confirmListed(const std::vector<MessageRef>& fetched) {
  for (const auto& m : fetched) {
    sentHere_.erase(m->msgId);  // the server's copy takes the item's place
    // A held item has its id in localIds_, so a miss means there is nothing to take out of
    // heldAside_.
    if (localIds_.erase(m->msgId) == 0) continue;
    std::erase_if(heldAside_, [&m](const MessageRef& h) { return h->msgId == m->msgId; });
  }
}

std::vector<MessageRef> MessageListNotifier::withLocalOnTop(std::vector<MessageRef> items,
                                                            bool takeHeld) {
  std::vector<MessageRef> local;
  std::erase_if(items, [&](const MessageRef& m) {
    if (!isLocalUnconfirmed(*m)) return false;
    local.push_back(m);
    return true;
  });
  if (takeHeld) {
    local.insert(local.end(), heldAside_.begin(), heldAside_.end());
    heldAside_.clear();
  }
  if (local.empty()) return items;
  local = withoutCopies(std::move(local));

  // Stays 0 when there are no server items, which numbers the local ones from 1 upwards.
  std::int64_t newest = 0;
  for (const auto& m : items) newest = std::max(newest, m->sequence);
  std::vector<MessageRef> out;
  out.reserve(local.size() + items.size());
  for (std::size_t i = 0; i < local.size(); ++i) {
    // With two local items over a newest of 12, the first gets 14 and the second 13.
    const auto wanted = newest + static_cast<std::int64_t>(local.size() - i);
    // An item that already has the right number keeps its record, so views do not see its row as
    // changed.
    if (local[i]->sequence == wanted) {
      out.push_back(local[i]);
    } else {
      core::MessageItem renumbered = *local[i];
      renumbered.sequence = wanted;
      out.push_back(std::make_shared<const core::MessageItem>(std::move(renumbered)));
    }
  }
  out.insert(out.end(), items.begin(), items.end());
  return out;
}

void MessageListNotifier::publish(std::vector<MessageRef> items) {
  MessageList list(items);
  // Listeners may ask the list at once: the index follows first.
  rebuildIndex(list);
  publish(std::move(list));
}

void MessageListNotifier::publish(MessageList list) { setState(std::move(list)); }

void MessageListNotifier::publishChanged(std::vector<MessageRef> items,
                                         const ItemChanges& changes) {
  MessageList list(items);
  // Same msgIds in the same places: only the records that changed move in the index.
  for (const auto& [before, after] : changes) {
    auto it = index_.find(after->msgId);
    // When the list holds copies the index points to the first one, and the change of a later copy
    // must not take its place.
    if (it != index_.end() && it->second == before) it->second = after;
  }
  // A replacement may carry another sequence, so the order is checked anew.
  sorted_ = std::is_sorted(list.begin(), list.end(), newerFirst);
  publish(std::move(list));
}

void MessageListNotifier::rebuildIndex(const MessageList& kept) {
  index_.clear();
  index_.reserve(kept.size());
  // emplace ignores an id already present, so the newest copy is the one indexed.
  for (const auto& m : kept) index_.emplace(m->msgId, m);
  sorted_ = std::is_sorted(kept.begin(), kept.end(), newerFirst);
}

const core::FamilyProvider<MessageListNotifier> messageListProvider{
    "messageListProvider", [](core::Container& c, const std::string& chatId) {
      return core::makeHolder<MessageListNotifier>(c, chatId);
    }};

core::MessageItem messageItemOf(const proto::MsgListResponseMsgItem& item) {
  return core::MessageItem::fromListItem(item);
}

}  // namespace chat
