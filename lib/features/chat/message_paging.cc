/*
 * Fetches pages of a chat's messages and ties them to scrolling, locating and bus events. The
 * MessageListNotifier coroutines each ask the service for a page and apply the answer to the list;
 * the MessageListPaging methods decide when that happens and then move the scroll position. Both
 * sides share one mark, the chat id in app::currentChatIdProvider: locateMessage sets it,
 * jumpToNewest or an empty newer page clears it, and the scroll listener asks for newer pages only
 * while it is set. Offset 0 is the newest end and the largest offset the oldest. Idle flags keep
 * repeated scroll events from starting overlapping loads of older pages.
 */
#include "features/chat/message_paging.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/toast/toast.h"
#include "core/async/sleep.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/proto/message_call.pb.h"
#include "core/state/container.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/message_api.h"
#include "features/chat/message_list.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"

namespace chat {

namespace {

using namespace std::chrono_literals;

constexpr double kOlderPageThreshold = 200;  // pixels from the oldest end
constexpr int kAroundAfterSize = 30;
// One less than the window's size: the page starts one above the newest kept message.
constexpr int kNewerAfterSize = 29;
constexpr auto kSettleDelay = 100ms;  // lets the replaced list lay out before scrolling
constexpr auto kLocateAnimation = 50ms;
constexpr auto kNewestAnimation = 10ms;
constexpr char kOlderPageFailed[] = "网络错误，请稍后重试";

// A template because the paging answers are separate protobuf types that share only the shape of
// msgs(). The order of the answer is kept.
template <class Answer>
std::vector<core::MessageItem> itemsOf(const Answer& answer) {
  std::vector<core::MessageItem> items;
  items.reserve(answer.msgs_size());
  for (const auto& m : answer.msgs()) items.push_back(messageItemOf(m));
  return items;
}

// The mark that a list shows a located window, which may have newer messages missing below it. It
// is empty when no such window is recorded.
std::shared_ptr<core::StateHolder<std::string>> marker(core::Container& container) {
  return container.get(app::currentChatIdProvider);
}

}  // namespace

// ---- The list's loads ----

void MessageListNotifier::loadMessagesBySequence(proto::ChatType chatType, std::string chatId,
                                                 std::int64_t sequence) {
  // Every push into a list whose reload is still on its way asks for one more: under a
  // burst they piled up in the HTTP queue faster than it drained. The lowest sequence
  // asked covers every ask it stands for.
  if (reloading_) {
    // One waiting slot stands for all asks made during a reload. With 120 waiting and 90 asked, 90
    // is kept; a further ask for 150 leaves 90 in place. jumpToNewest asks with 0, which wins over
    // any positive sequence.
    const std::int64_t from = nextReload_ ? std::min(nextReload_->sequence, sequence) : sequence;
    nextReload_ = Reload{chatType, std::move(chatId), from};
    return;
  }
  // Raised before the task is spawned, so an ask that arrives from here on goes into the slot
  // instead of starting a second task.
  reloading_ = true;
  spawn(runReloads(chatType, std::move(chatId), sequence));
}

// Runs reloads one after another until the slot is empty. A failure is held back until the loop
// has ended and the flag is down, so it neither drops a waiting ask nor blocks later ones.
core::Task<void> MessageListNotifier::runReloads(proto::ChatType chatType, std::string chatId,
                                                 std::int64_t sequence) {
  std::exception_ptr failure;
  for (;;) {
    try {
      auto fetch = fetchMessagesBySequence(chatType, chatId, sequence);
      co_await std::move(fetch);
    } catch (...) {
      failure = std::current_exception();  // a later reload may still succeed
    }
    // Nothing is awaited between this check and lowering reloading_, so on the main loop no ask
    // can land in the slot after it was found empty and be left there.
    if (!nextReload_) break;
    chatType = nextReload_->chatType;
    chatId = std::move(nextReload_->chatId);
    sequence = nextReload_->sequence;
    // Emptied before the next fetch starts, so that asks made during that fetch are told apart
    // from the one being served.
    nextReload_.reset();
  }
  reloading_ = false;
  if (failure) std::rethrow_exception(failure);
}

core::Task<void> MessageListNotifier::fetchMessagesBySequence(proto::ChatType chatType,
                                                              std::string chatId,
                                                              std::int64_t sequence) {
  auto call = listMessagesBySeq(chatType, chatId, sequence);
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  applySequencePage(sequence, itemsOf(answer), answer.total());
}

core::Task<void> MessageListNotifier::loadOlderMessages(proto::ChatType chatType,
                                                        std::string chatId) {
  // The last element is the oldest message and its id is the cursor for the page before it.
  // Without a message or an id there is nothing to page from.
  if (messages().empty() || messages().back()->msgId.empty()) co_return;
  std::string previous = messages().back()->msgId;
  auto call = listOlderMessages(chatType, chatId, std::move(previous));
  proto::MsgListResponse answer = co_await std::move(call);
  applyOlderPage(itemsOf(answer));
}

core::Task<void> MessageListNotifier::loadMessagesAround(proto::ChatType chatType,
                                                         std::string chatId, std::int64_t sequence,
                                                         std::string msgId) {
  auto call = listMessagesAround(chatType, chatId, sequence, kAroundAfterSize, std::move(msgId));
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  applyAroundPage(itemsOf(answer));
}

core::Task<void> MessageListNotifier::loadNewerMessages(proto::ChatType chatType,
                                                        std::string chatId) {
  // With 500 as the last server sequence the page starts at 501, and the 29 after it reach 530.
  const std::int64_t from = lastServerSequence() + 1;
  std::string noId;
  auto call = listMessagesAround(chatType, chatId, from, kNewerAfterSize, std::move(noId));
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  if (answer.msgs_size() == 0) {
    // An empty page means the window has caught up with the newest message, so the mark goes and
    // offset 0 stops asking. It is compared first because another chat may have been marked during
    // the wait.
    auto mark = marker(container_);
    if (mark->get() == chatId) mark->set("");
  }
  applyNewerPage(itemsOf(answer));
}

// ---- The chat page ----

MessageListPaging::MessageListPaging(core::Container& container) : container_(container) {}

void MessageListPaging::onMessageListScroll() {
  ChatScrollControllerRef controller = chatScrollController(container_);
  if (!controller || !controller->hasPosition()) return;
  const double offset = controller->offset();
  const double extent = controller->maxScrollExtent();
  conversations::ConversationRow open = conversations::currentChat(container_);

  // With an extent of 1000 an older page is due from just above offset 800. locateMessage switches
  // this branch off while it moves the list itself.
  if (offset > extent - kOlderPageThreshold && olderPagingEnabled_) {
    if (open && olderLoadIdle_) {
      // Lowered before the spawn, since scroll events keep coming while the page is loading;
      // loadOlder raises it again.
      olderLoadIdle_ = false;
      tasks_.spawn(loadOlder(open->chatId, open->chatType));
    }
  } else if (offset == 0 && !marker(container_)->get().empty() && open) {
    // The extent is taken before the load, as loadNewer needs the old height to work out how much
    // was added.
    tasks_.spawn(loadNewer(open->chatId, open->chatType, extent));
  }
}

core::Task<void> MessageListPaging::loadOlder(std::string chatId, int chatType) {
  auto list = container_.get(messageListProvider, chatId);
  try {
    auto load = list->loadOlderMessages(proto::ChatType(chatType), chatId);
    co_await std::move(load);
  } catch (const std::exception&) {
    // The error ends here, so the flag below is raised after a failure too and the next scroll can
    // try again.
    app::showToast(kOlderPageFailed);
  }
  olderLoadIdle_ = true;
}

core::Task<void> MessageListPaging::loadNewer(std::string chatId, int chatType,
                                              double extentBefore) {
  auto list = container_.get(messageListProvider, chatId);
  auto load = list->loadNewerMessages(proto::ChatType(chatType), chatId);
  co_await std::move(load);
  // Looked up after the wait, because the controller may have been replaced or gone while the page
  // was loading.
  ChatScrollControllerRef controller = chatScrollController(container_);
  if (!controller) co_return;
  // Rows came in at the newest end: move by their height so the ones on screen stay put.
  controller->afterNextFrame([controller, extentBefore] {
    // Measured a frame later, when the new rows count in the extent: 1000 before and 1400 now
    // gives offset 400, where the row that was at 0 now lies.
    if (controller->hasPosition()) controller->jumpTo(controller->maxScrollExtent() - extentBefore);
  });
}

// The steps depend on their order: load the window, let it lay out, scroll to its oldest row, set
// the mark, and only then load the page before it.
core::Task<void> MessageListPaging::locateMessage(std::int64_t sequence, std::string msgId) {
  if (!locateIdle_) co_return;
  locateIdle_ = false;
  olderPagingEnabled_ = false;
  // Both flags come back also when a load fails, or no locate would ever run again.
  struct Restore {
    MessageListPaging* self;
    // Runs on every way out, including the early return without an open chat. For a task ended
    // with the page the fields still exist, as tasks_ is declared last and so destroyed first.
    ~Restore() { self->locateIdle_ = self->olderPagingEnabled_ = true; }
  } restore{this};

  conversations::ConversationRow open = conversations::currentChat(container_);
  if (!open) co_return;
  // Chat and list are fixed before the first wait, so both loads concern the same chat even if the
  // user opens another meanwhile.
  const std::string chatId = open->chatId;
  const auto chatType = open->chatType;
  auto list = container_.get(messageListProvider, chatId);
  auto around = list->loadMessagesAround(chatType, chatId, sequence, std::move(msgId));
  co_await std::move(around);

  co_await core::sleepFor(kSettleDelay);
  ChatScrollControllerRef controller = chatScrollController(container_);
  if (controller && !list->messages().empty()) {
    // The oldest loaded row is the located message.
    controller->animateToIndex(list->messages().size() - 1, kLocateAnimation, kEaseInOut);
  }
  // An extent of 0 means all rows fit and there is nothing to scroll, so the chat is not marked.
  if (controller && controller->hasPosition() && controller->maxScrollExtent() != 0) {
    marker(container_)->set(chatId);
  }
  // Last, because the index used above is the located message only until older rows are added
  // behind it.
  auto older = list->loadOlderMessages(chatType, chatId);
  co_await std::move(older);
}

// Clearing the mark keeps the arrival at offset 0 from asking for a newer page. The scroll runs on
// its own delay and does not wait for the reload.
void MessageListPaging::jumpToNewest() {
  conversations::ConversationRow open = conversations::currentChat(container_);
  if (!open) return;
  container_.get(messageListProvider, open->chatId)
      ->loadMessagesBySequence(open->chatType, open->chatId, 0);
  marker(container_)->set("");
  tasks_.spawn(scrollToNewestLater());
}

core::Task<void> MessageListPaging::scrollToNewestLater() {
  co_await core::sleepFor(kSettleDelay);
  ChatScrollControllerRef controller = chatScrollController(container_);
  if (controller && controller->hasPosition()) {
    controller->animateTo(0, kNewestAnimation, kEaseInOut);
  }
}

// The record is removed before the locating starts, so the next press takes the one before it: of
// 10, 25 and 40 this locates 40 and leaves 10 and 25.
void MessageListPaging::jumpToLatestMention() {
  auto holder = container_.get(conversations::openChatAtRecordsProvider);
  std::vector<proto::AtRecord> records = holder->get();
  if (records.empty()) return;
  const std::int64_t sequence = records.back().sequence();
  records.pop_back();
  holder->set(std::move(records));
  // An empty id makes the lookup go by sequence.
  std::string byNumber;
  tasks_.spawn(locateMessage(sequence, std::move(byNumber)));
}

void MessageListPaging::onLocationEvent(const core::MsgLocationEvent& event) {
  tasks_.spawn(locateMessage(event.index, event.msgId));
}

// Receives every plain string sent on the bus, so anything but the standby text is ignored.
void MessageListPaging::onTextEvent(const std::string& text) {
  if (text != core::kMessageListStandby) return;
  if (ChatScrollControllerRef controller = chatScrollController(container_)) {
    controller->standBy();
  }
}

// Call it once: each call adds another pair of subscriptions, and the handlers would run twice per
// event. The handlers capture this, so the subscriptions are kept as members and end with the
// object.
void MessageListPaging::subscribeBusEvents() {
  subscriptions_.push_back(core::eventBus().on<core::MsgLocationEvent>(
      [this](const core::MsgLocationEvent& event) { onLocationEvent(event); }));
  subscriptions_.push_back(
      core::eventBus().on<std::string>([this](const std::string& text) { onTextEvent(text); }));
}

}  // namespace chat
