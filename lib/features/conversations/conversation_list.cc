/*
 * Keeps the conversation rows, a map from chat id to position, and the published view, which is
 * the rows passed through the search filter. Loads go through the response cache into setRows(),
 * which replaces the rows, rebuilds the map and publishes; pushes and local actions find a row by
 * id, write it in place and publish. Refresh requests run one after another, with at most one
 * queued. A position is good only until the next move or install, so look it up again after
 * either. Several coroutines copy the shared alive_ flag before they wait, to learn afterwards
 * whether the notifier was disposed.
 */
#include "features/conversations/conversation_list.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <utility>

#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/plain_text.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_api.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/push_hub.h"

namespace conversations {

namespace {

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// Makes new row objects on each call, so two loads give distinct records for the same chat and a
// holder of an older row no longer sees changes to the list's row.
ConversationRows rowsOf(const proto::ConversationListResponse& response) {
  ConversationRows rows;
  rows.reserve(response.conversations_size());
  for (const auto& item : response.conversations()) {
    rows.push_back(ConversationItem::fromResponse(item));
  }
  return rows;
}

}  // namespace

ConversationListNotifier::ConversationListNotifier(core::Container& container)
    : Notifier(ConversationRows{}, "conversation list disposed"),
      container_(container),
      index_(std::make_shared<std::unordered_map<std::string, int>>()) {
  // The hub gets a reference to this notifier, so it is made once the other members are set.
  hub_ = std::make_unique<PushHub>(*this, container_);
}

ConversationListNotifier::~ConversationListNotifier() {
  // The hub and the tasks go while the members they use are still there.
  dispose();
}

// Coroutines hold their own copy of the alive_ pointer, so they can still read the flag when this
// object is gone.
void ConversationListNotifier::onDispose() {
  *alive_ = false;
  if (hub_) hub_->cancelSubscriptions();
}

ConversationRow ConversationListNotifier::findRow(const std::string& chatId) const {
  const int i = indexOfConversation(chatId);
  return i < 0 ? nullptr : rows_[i];
}

// Fetches the list and points index_ at the new rows, but does not install them; that is left to
// the caller. onStored, if given, receives the stored rows before the server's answer.
core::Task<ConversationListNotifier::LoadedRows> ConversationListNotifier::loadRows(
    StoredRows onStored) {
  auto alive = alive_;
  std::function<void(const proto::ConversationListResponse&)> handOver;
  if (onStored) {
    // Capturing the parameter by reference works because it lives in this coroutine's frame, which
    // waits below until the round has ended.
    handOver = [&onStored](const proto::ConversationListResponse& stored) {
      onStored(rowsOf(stored));
    };
  }
  auto request = getConversationListCachedFirst(std::move(handOver));
  core::CachedRound<proto::ConversationListResponse> round = co_await std::move(request);
  LoadedRows loaded{rowsOf(round.response), round.stored};
  auto index = std::make_shared<std::unordered_map<std::string, int>>();
  for (int i = 0; i < static_cast<int>(loaded.rows.size()); ++i) {
    (*index)[loaded.rows[i]->chatId] = i;
  }
  if (*alive) index_ = std::move(index);
  co_return loaded;
}

// Hands the loaded rows to the caller; rows_ and the published list stay as they are.
core::Task<ConversationRows> ConversationListNotifier::loadConversations() {
  auto load = loadRows(nullptr);
  LoadedRows loaded = co_await std::move(load);
  co_return std::move(loaded.rows);
}

// Loads the list and installs it, in up to two steps: stored rows first if nothing is shown, then
// the outcome of the round. A failure that reaches this coroutine is raised to the caller.
core::Task<ConversationRows> ConversationListNotifier::reloadConversations() {
  auto alive = alive_;
  // A slow server must not leave a new session's list empty; rows already up are newer than
  // the stored ones, so those stay.
  std::optional<std::uint64_t> storedInstall;
  auto showStored = [this, alive, &storedInstall](ConversationRows stored) {
    if (!*alive || !rows_.empty() || stored.empty()) return;
    setRows(std::move(stored));
    storedInstall = installs_;
  };
  auto load = loadRows(std::move(showStored));
  LoadedRows loaded = co_await std::move(load);
  if (!*alive) co_return loaded.rows;
  // Equal numbers mean that no other rows were installed since the stored ones. If those were
  // install 1 and installs_ is still 1, they stay; if another load has made it 2, or no stored
  // rows were shown, the loaded rows are installed.
  if (loaded.stored && storedInstall == installs_) {
    // The stored rows are up already, with what pushes changed on them since.
    rebuildIndex();
    co_return rows_;
  }
  setRows(loaded.rows);
  co_return loaded.rows;
}

void ConversationListNotifier::setRows(ConversationRows rows) {
  rows_ = std::move(rows);
  // Lets a reload that is still waiting notice that other rows have taken the place of those it
  // showed.
  ++installs_;
  // A move made while this load ran wrote the older rows into the map the load had made;
  // the installed rows get their own.
  rebuildIndex();
  publish();
}

// One load and its follow-up. A failed load ends here with a log line, so no chat is opened on the
// strength of old rows.
core::Task<void> ConversationListNotifier::runRefresh(AfterLoad then) {
  try {
    auto reload = reloadConversations();
    co_await std::move(reload);
  } catch (...) {
    // The previous rows stay published.
    core::appLog("[conversations] list load failed: " +
                 core::describeError(std::current_exception()));
    co_return;
  }
  // The follow-ups take rows_.front(), which needs at least one row.
  if (rows_.empty()) co_return;
  switch (then) {
    case AfterLoad::nothing:
      break;
    case AfterLoad::openFirst:
      // Opens the first chat even when another one is open; selectFirstIfNone leaves an open chat
      // alone.
      container_.get(currentChatProvider)->openChat(rows_.front());
      break;
    case AfterLoad::selectFirstIfNone:
      if (!currentChat(container_)) openAndSelectFirst();
      break;
  }
}

void ConversationListNotifier::openAndSelectFirst() {
  ConversationRow first = rows_.front();
  container_.get(currentChatProvider)->openChat(first);
}

// A burst of pushes from chats not in the list asked for one full load each; the server's
// answer only has to be newer than the last change, so one queued load serves them all.
void ConversationListNotifier::requestRefresh(AfterLoad then) {
  if (refreshRunning_) {
    // Requests made during a load merge into one, and the larger enumerator wins, so the order in
    // which AfterLoad declares its values is their priority.
    refreshQueued_ = std::max(refreshQueued_.value_or(AfterLoad::nothing), then);
    return;
  }
  // Set before the task starts, because runRefreshes() clears it at its end and may begin at once.
  refreshRunning_ = true;
  spawn(runRefreshes(then));
}

// Runs the load and then whatever was queued meanwhile, until the queue is empty. Three requests
// during the first load lead to one more load, two in all.
core::Task<void> ConversationListNotifier::runRefreshes(AfterLoad then) {
  auto alive = alive_;
  for (;;) {
    auto refresh = runRefresh(then);
    co_await std::move(refresh);
    if (!*alive) co_return;
    if (!refreshQueued_) break;
    // The queue is emptied before the next load starts, so a request arriving during that load is
    // queued again and not lost.
    then = *std::exchange(refreshQueued_, std::nullopt);
  }
  refreshRunning_ = false;
}

void ConversationListNotifier::refreshConversations() { requestRefresh(AfterLoad::nothing); }

void ConversationListNotifier::loadConversationsAndOpenFirst() {
  requestRefresh(AfterLoad::openFirst);
}

void ConversationListNotifier::refreshAndSelectFirstIfNone() {
  requestRefresh(AfterLoad::selectFirstIfNone);
}

// Reloads outside the refresh queue and, unlike runRefresh(), lets a load failure reach the
// caller.
core::Task<void> ConversationListNotifier::reloadAndOpenFirstConversation() {
  auto alive = alive_;
  auto reload = reloadConversations();
  co_await std::move(reload);
  // Tests the published list, so a search without matches also ends here.
  if (!*alive || state().empty()) co_return;
  openAndSelectFirst();
  auto& slots = chatSlots();
  // Both slots are tested because calling an empty std::function throws.
  if (slots.chatScrollAttached && slots.chatScrollAttached(container_) &&
      slots.jumpChatListToNewest) {
    slots.jumpChatListToNewest(container_);
  }
}

// Gives the rows whose names, pinyin forms of the names or chat id contain the search text,
// ignoring case and keeping the list's order. Without a search text it gives all rows. The result
// shares the row objects with rows_.
ConversationRows ConversationListNotifier::filterConversations() const {
  if (searchText_.empty()) return rows_;
  const std::string needle = core::lowerText(searchText_);
  ConversationRows shown;
  for (const auto& row : rows_) {
    if (contains(core::lowerText(row->conversationName), needle) ||
        contains(core::lowerText(row->chatName), needle) ||
        contains(core::lowerText(pinyinForm(row->chatName)), needle) ||
        contains(core::lowerText(pinyinForm(row->conversationName)), needle) ||
        contains(core::lowerText(row->chatId), needle)) {
      shown.push_back(row);
    }
  }
  return shown;
}

int ConversationListNotifier::indexOfConversation(const std::string& chatId) const {
  auto it = index_->find(chatId);
  // The map may come from a longer list: a position of 7 with 5 rows installed gives -1 and no
  // read past the end.
  if (it == index_->end() || it->second < 0 || it->second >= static_cast<int>(rows_.size())) {
    return -1;
  }
  // Between a load and the install of its rows the map describes the new rows; a position
  // that holds another chat in the current list is no answer.
  if (rows_[it->second]->chatId != chatId) return -1;
  return it->second;
}

// Moves one row to the front and keeps the order of the others: with A B C D, position 2 gives C A
// B D and renumbers positions 0 to 2. Returns false for the top row and for a position outside the
// list. Publishing is left to the caller.
bool ConversationListNotifier::moveToTop(int position) {
  if (position <= 0 || position >= static_cast<int>(rows_.size())) return false;
  std::rotate(rows_.begin(), rows_.begin() + position, rows_.begin() + position + 1);
  // Only the rows from the top to the old position changed places.
  for (int i = 0; i <= position; ++i) (*index_)[rows_[i]->chatId] = i;
  return true;
}

void ConversationListNotifier::moveConversationToTop(int position) {
  if (moveToTop(position)) publish();
}

// Sets the selection to the open chat's id, whichever row has moved; with no open chat the
// selection stays as it is.
void ConversationListNotifier::reselectOpenChat() {
  if (ConversationRow open = currentChat(container_)) {
    container_.get(selectedChatIdProvider)->set(open->chatId);
  }
}

// A chat that is not listed leads to a full load that then opens the first row, replacing the open
// chat.
void ConversationListNotifier::bringConversationToTop(const std::string& chatId) {
  const int i = indexOfConversation(chatId);
  if (i < 0) {
    loadConversationsAndOpenFirst();
    return;
  }
  moveConversationToTop(i);
  reselectOpenChat();
}

// Differs from bringConversationToTop() for an unlisted chat: the load opens the first row only if
// no chat is open, so a push does not take the user away from one.
void ConversationListNotifier::bringPushedConversationToTop(const std::string& chatId) {
  const int i = indexOfConversation(chatId);
  if (i < 0) {
    refreshAndSelectFirstIfNone();
    return;
  }
  moveConversationToTop(i);
  reselectOpenChat();
}

void ConversationListNotifier::raiseConversationAndReselect(const std::string& chatId) {
  const int i = indexOfConversation(chatId);
  // An unlisted chat is ignored here, without a load.
  if (i < 0) return;
  moveConversationToTop(i);
  reselectOpenChat();
}

bool ConversationListNotifier::isOpenChat(const std::string& chatId) const {
  ConversationRow open = currentChat(container_);
  return open && open->chatId == chatId;
}

void ConversationListNotifier::updateLastMessage(const std::string& chatId,
                                                 const std::string& preview, bool mentionsMe,
                                                 std::optional<proto::AtRecord> record) {
  const int i = indexOfConversation(chatId);
  if (i < 0) return;
  // Refers to the shared row object and not to a slot of rows_, so it stays valid while rows
  // change places.
  ConversationItem& row = *rows_[i];
  row.conversationContent = preview;
  // The time comes from this machine's clock at the moment of the update, not from the message.
  row.msgTime = static_cast<std::int64_t>(std::time(nullptr));
  // A mention mark is kept when a later message mentions nobody; it goes when the chat is read or
  // opened, or its last mention record is removed.
  if (row.isAt == 0) row.isAt = mentionsMe ? 1 : 0;
  if (record) {
    // Records for the open chat go to openChatAtRecordsProvider and not to its row; other chats
    // collect them in the row.
    if (isOpenChat(chatId)) {
      auto mentions = container_.get(openChatAtRecordsProvider);
      // Works on a copy and sets it back, so that the holder can compare the new list with the old
      // one and tell its listeners.
      std::vector<proto::AtRecord> next = mentions->get();
      next.push_back(*record);
      mentions->set(std::move(next));
    } else {
      row.atRecords.push_back(*record);
    }
  }
  // One publish for the move and the new preview, also when the row stays at the top.
  moveToTop(i);
  publish();
}

void ConversationListNotifier::incrementUnread(const std::string& chatId) {
  if (ConversationRow row = findRow(chatId)) {
    row->unreadCount += 1;
    publish();
  }
}

// Drops the mention with this sequence from the row and, if the chat is open, from the open chat's
// records too. The row's mark is cleared once it holds no records; an unlisted chat is left alone
// entirely.
void ConversationListNotifier::removeAtRecord(std::int64_t sequence, const std::string& chatId) {
  ConversationRow row = findRow(chatId);
  if (!row) return;
  auto recalled = [sequence](const proto::AtRecord& r) { return r.sequence() == sequence; };
  std::erase_if(row->atRecords, recalled);
  if (row->atRecords.empty()) row->isAt = 0;
  publish();
  if (isOpenChat(chatId)) {
    // The open chat's records were taken over from the row when it opened and new ones
    // went to the open chat's list: drop only the recalled one there, keep the others.
    auto mentions = container_.get(openChatAtRecordsProvider);
    std::vector<proto::AtRecord> kept = mentions->get();
    std::erase_if(kept, recalled);
    mentions->set(std::move(kept));
  }
}

void ConversationListNotifier::renameConversation(const std::string& chatId,
                                                  const std::string& name) {
  if (ConversationRow row = findRow(chatId)) {
    row->conversationName = name;
    publish();
  }
}

void ConversationListNotifier::updateConversationAvatar(const std::string& chatId,
                                                        const std::string& avatarUrl) {
  if (ConversationRow row = findRow(chatId)) {
    row->avatarUrl = avatarUrl;
    publish();
  }
}

void ConversationListNotifier::setConversationNoNotify(const std::string& chatId, int noNotify) {
  ConversationRow row = findRow(chatId);
  if (!row) return;
  row->noNotify = noNotify;
  ConversationRows copy = rows_;
  rows_ = copy;
  setState(std::move(copy));
}

// Clears the unread count and mention mark of the open chat, here and on the server. Nothing
// happens if no chat is open or the open one is not in the list.
void ConversationListNotifier::markCurrentChatRead() {
  ConversationRow open = currentChat(container_);
  if (!open) return;
  ConversationRow row = findRow(open->chatId);
  if (!row) return;
  // Must come before the count is cleared, or the server would not be told. The request is not
  // waited for, so the list updates at once.
  if (row->unreadCount != 0) dismissNotification(row->chatId).detach();
  row->unreadCount = 0;
  row->isAt = 0;
  // After a reload the open chat may still hold the row object of the earlier list.
  open->unreadCount = 0;
  open->isAt = 0;
  publish();
}

// The local counterpart of markCurrentChatRead(), for any listed chat: it sends no request and
// publishes only if there was something to clear.
void ConversationListNotifier::markConversationOpened(const std::string& chatId) {
  ConversationRow row = findRow(chatId);
  if (!row || (row->unreadCount == 0 && row->isAt == 0)) return;
  row->unreadCount = 0;
  row->isAt = 0;
  publish();
}

// Changes the preview text locally; the next message or installed load replaces it.
void ConversationListNotifier::markConversationRecalled(const std::string& chatId) {
  if (ConversationRow row = findRow(chatId)) {
    row->conversationContent = "你撤回了一条消息";
    publish();
  }
}

void ConversationListNotifier::markConversationEdited(const std::string& chatId) {
  if (ConversationRow row = findRow(chatId)) {
    row->conversationContent = "你编辑了一条消息";
    publish();
  }
}

// Publishes the filtered rows, or only notes the wish while a batch is open, so that several
// changes reach the listeners as one.
void ConversationListNotifier::publish() {
  if (batchDepth_ > 0) {
    publishPending_ = true;
    return;
  }
  setState(filterConversations());
}

// Batches may be nested, and the outermost one publishes. The list must outlive the batch, which
// keeps a reference to it.
ConversationListNotifier::PublishBatch::PublishBatch(ConversationListNotifier& list) : list_(list) {
  ++list_.batchDepth_;
}

ConversationListNotifier::PublishBatch::~PublishBatch() {
  // The pending flag is cleared before publishing. Three changes inside a batch give one publish
  // at its end; a batch without changes gives none.
  if (--list_.batchDepth_ == 0 && std::exchange(list_.publishPending_, false)) list_.publish();
}

void ConversationListNotifier::rebuildIndex() {
  auto index = std::make_shared<std::unordered_map<std::string, int>>();
  index->reserve(rows_.size());
  // If a chat id occurs twice, the later position is the one kept.
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i) (*index)[rows_[i]->chatId] = i;
  index_ = std::move(index);
}

const core::Provider<ConversationListNotifier> conversationListProvider{
    "conversationListProvider",
    [](core::Container& c) { return core::makeHolder<ConversationListNotifier>(c); }};

// The id of the selected chat, separate from the open chat itself; it starts empty and
// reselectOpenChat() brings the two together.
const core::Provider<core::StateHolder<std::string>> selectedChatIdProvider =
    core::stateProvider<std::string>("selectedChatIdProvider", "");

// The mention records of the chat that is open now. updateLastMessage() appends to them and
// removeAtRecord() drops from them.
const core::Provider<core::StateHolder<std::vector<proto::AtRecord>>> openChatAtRecordsProvider =
    core::stateProvider<std::vector<proto::AtRecord>>("openChatAtRecordsProvider", {});

}  // namespace conversations
