// ConversationListNotifier: the rows of the conversation list in the server's order, and
// every operation that changes them. The order changes only by moving a row to the top;
// the client never sorts. Every change ends in a publish of a new list object that holds
// the same row objects (filterConversations). The notifier also owns the push hub, which
// subscribes to the pushed records when the notifier is made (push_hub.h).
//
//   auto list = container.get(conversationListProvider);
//   list->refreshConversations();                      // returns at once
//   list->updateLastMessage(chatId, "图片消息", false);
//
// Operations on a chat id that is not in the list do nothing unless stated. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"
#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace conversations {

class PushHub;

class ConversationListNotifier : public core::Notifier<ConversationRows> {
 public:
  explicit ConversationListNotifier(core::Container& container);
  ~ConversationListNotifier() override;

  core::Container& container() const { return container_; }
  PushHub& hub() { return *hub_; }

  // Holds back the publishes of the operations made while it lives; the outermost batch
  // publishes once at its end when any of them asked to. A pushed message changes its row
  // through several operations in one loop turn, and every publish redraws the list. Keep a
  // batch within one loop turn (never across a co_await).
  class PublishBatch {
   public:
    explicit PublishBatch(ConversationListNotifier& list);
    ~PublishBatch();
    PublishBatch(const PublishBatch&) = delete;
    PublishBatch& operator=(const PublishBatch&) = delete;

   private:
    ConversationListNotifier& list_;
  };

  // The full list in display order (the published state equals it: the search text is
  // always empty).
  const ConversationRows& rows() const { return rows_; }
  // The row of a chat, or null.
  ConversationRow findRow(const std::string& chatId) const;

  // Loads the rows through getConversationList and replaces the index map; does not touch
  // the full list or the state.
  core::Task<ConversationRows> loadConversations();
  // loadConversations, then the result becomes the full list and is published. While the
  // list is still empty the stored rows are published before the request goes out; when the
  // answer is that stored response (unchanged, or the request failed) the rows shown stay,
  // with what changed on them meanwhile, else the answer replaces them.
  core::Task<ConversationRows> reloadConversations();
  // As reloadConversations, not waited for. Refreshes share their loads: at most one runs
  // and one waits behind it, which serves every refresh asked for meanwhile.
  void refreshConversations();
  // As refreshConversations; then, when the list is not empty, opens its first row.
  void loadConversationsAndOpenFirst();
  // As refreshConversations; then, when no chat is open and the list is not empty, opens the
  // first row and highlights it.
  void refreshAndSelectFirstIfNone();
  // Loads and waits; opens and highlights the first row, and jumps the chat list to the
  // newest message when its scroll controller is attached.
  core::Task<void> reloadAndOpenFirstConversation();

  ConversationRows filterConversations() const;
  // -1 when absent, or when the mapped position is not below the full list's length or holds
  // another chat (a load that has not installed its rows yet).
  int indexOfConversation(const std::string& chatId) const;

  void moveConversationToTop(int position);
  void bringConversationToTop(const std::string& chatId);
  void bringPushedConversationToTop(const std::string& chatId);
  void raiseConversationAndReselect(const std::string& chatId);
  void updateLastMessage(const std::string& chatId, const std::string& preview, bool mentionsMe,
                         std::optional<proto::AtRecord> record = std::nullopt);
  void incrementUnread(const std::string& chatId);
  void removeAtRecord(std::int64_t sequence, const std::string& chatId);
  void renameConversation(const std::string& chatId, const std::string& name);
  void updateConversationAvatar(const std::string& chatId, const std::string& avatarUrl);
  void setConversationNoNotify(const std::string& chatId, int noNotify);
  // The open chat's unread count and mention mark become 0 (the server's mark is dismissed
  // when the count was not 0). No open chat, or no row for it: nothing.
  void markCurrentChatRead();
  // A chat that opens is read here at once, whichever path opened it: its row's unread count
  // and mention mark become 0, published when they changed (the pin strip's pills read the
  // published list). The server's mark is dismissed by the chat's own loads.
  void markConversationOpened(const std::string& chatId);
  void markConversationRecalled(const std::string& chatId);
  void markConversationEdited(const std::string& chatId);

 protected:
  void onDispose() override;

 private:
  // What a refresh does once its rows are in place; a later one includes the earlier ones
  // when queued refreshes are merged.
  enum class AfterLoad { nothing, selectFirstIfNone, openFirst };

  struct LoadedRows {
    ConversationRows rows;
    bool stored = false;  // the stored response (unchanged, or the request failed)
  };
  using StoredRows = std::function<void(ConversationRows)>;

  // loadConversations; onStored gets the stored rows before the request goes out.
  core::Task<LoadedRows> loadRows(StoredRows onStored);
  void requestRefresh(AfterLoad then);
  core::Task<void> runRefreshes(AfterLoad then);
  core::Task<void> runRefresh(AfterLoad then);
  void setRows(ConversationRows rows);
  void openAndSelectFirst();
  // Moves without publishing; false when the position is 0 or outside the list.
  bool moveToTop(int position);
  void reselectOpenChat();
  bool isOpenChat(const std::string& chatId) const;
  void publish();
  void rebuildIndex();

  core::Container& container_;
  // False once disposed: a load that a caller awaits may end after the notifier.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ConversationRows rows_;
  std::shared_ptr<std::unordered_map<std::string, int>> index_;
  std::string searchText_;
  std::unique_ptr<PushHub> hub_;
  int batchDepth_ = 0;
  bool publishPending_ = false;
  // Counts the installs of whole lists: a load can tell whether the rows it put up are still
  // the ones shown.
  std::uint64_t installs_ = 0;
  bool refreshRunning_ = false;
  // A refresh asked for while one runs; it loads once that one has ended.
  std::optional<AfterLoad> refreshQueued_;
};

extern const core::Provider<ConversationListNotifier> conversationListProvider;

// The chat id the list highlights; "" at first.
extern const core::Provider<core::StateHolder<std::string>> selectedChatIdProvider;

// The open chat's unseen mention records (the 提到你 chips take them from the end).
extern const core::Provider<core::StateHolder<std::vector<proto::AtRecord>>>
    openChatAtRecordsProvider;

// Lower-cased toneless pinyin of the Chinese characters of `text`, joined without
// separators; other characters unchanged; "#" for a Han character without a reading.
std::string pinyinForm(const std::string& text);

}  // namespace conversations
