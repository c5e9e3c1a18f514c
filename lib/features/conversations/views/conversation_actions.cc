/*
 * Runs the requests behind the conversation list's row menu, its clicks and the pin strip, then
 * brings the shared holders up to date. Pinning and muting wait for the answer body, toast a
 * refusal through answerFailure and load the server's lists again; deleting learns of a failure
 * from an exception instead. Effects on the open chat's panels go through the optional functions
 * in chatSlots, each tested before it is called. The actions are coroutines that hold the
 * container by reference across their waits, so it must outlive them.
 */
#include "features/conversations/views/conversation_actions.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/nav/session_reset.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"

namespace conversations {

namespace {

constexpr char kNoNotifyPath[] = "v1/friend/no-notify";
constexpr char kRemovePath[] = "/v1/conversation/remove";
constexpr char kNetworkError[] = "网络错误";
constexpr int kCodeOk = 1;

void refreshList(core::Container& container) {
  container.get(conversationListProvider)->refreshConversations();
}

// Toasts a refused or failed change; true when the server accepted it.
bool accepted(const std::string& body) {
  if (auto failure = answerFailure(body)) {
    app::showToast(*failure);
    return false;
  }
  return true;
}

// The slot takes the switch as 1 or 0; while none is installed the call does nothing.
void setChatInfoSticky(core::Container& container, const std::string& chatId, bool pinned) {
  if (auto& slot = chatSlots().setChatInfoSticky) slot(container, chatId, pinned ? 1 : 0);
}

}  // namespace

// The chat id is taken by value, so the coroutine owns its copy and the caller's string may go
// away while the request runs.
core::Task<std::string> setNoNotify(std::string chatId, int noNotify) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["noNotify"] = noNotify;
  auto request = core::postJsonOrEmpty(kNoNotifyPath, std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> removeConversation(std::string chatId) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  auto request = core::ApiClient::instance().json().postJson(kRemovePath, std::move(body));
  co_return co_await std::move(request);
}

// Success needs an integer "code" equal to 1: {"code":1} gives none, {"code":5,"msg":"full"} gives
// "full", and {"code":"1"} counts as a failure because the code is a string. The empty body left
// by a failed request ends in the general text.
std::optional<std::string> answerFailure(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) return kNetworkError;
  const auto code = answer.find("code");
  if (code != answer.end() && code->is_number_integer() && code->get<int>() == kCodeOk) {
    return std::nullopt;
  }
  const auto msg = answer.find("msg");
  // An empty or non-text "msg" falls through to the general text, so the toast is never blank.
  if (msg != answer.end() && msg->is_string() && !msg->get<std::string>().empty()) {
    return msg->get<std::string>();
  }
  return kNetworkError;
}

// The order is fixed, since the list view attaches its actions by position: 0 pins, 1 mutes, 2
// removes. A pinned chat with noNotify 0 gets 取消置顶, 消息免打扰, 删除会话.
std::vector<std::string> conversationMenuTitles(bool pinned, int noNotify) {
  return {pinned ? kMenuUnpin : kMenuPin, noNotify == 1 ? kMenuUnmute : kMenuMute, kMenuRemove};
}

core::Task<void> pinConversation(core::Container& container, std::string chatId,
                                 proto::ChatType chatType, bool pin) {
  auto request = pin ? addSticky(chatId, chatType) : deleteSticky(chatId, chatType);
  const std::string body = co_await std::move(request);
  // The pins and rows come back from the server either way; only the chat information's
  // switch is set locally, and only when the server took the change.
  if (accepted(body)) setChatInfoSticky(container, chatId, pin);
  // The load task is made first and awaited last, so the row refresh is requested without waiting
  // for the pins to arrive.
  auto reload = container.get(stickyListProvider)->loadStickyList();
  refreshList(container);
  co_await std::move(reload);
}

core::Task<void> muteConversation(core::Container& container, std::string chatId, int noNotify) {
  auto request = setNoNotify(chatId, noNotify);
  const std::string body = co_await std::move(request);
  // The refresh comes before the check, so the rows are fetched again after a refusal too; the
  // local changes below need an accepted answer.
  refreshList(container);
  if (!accepted(body)) co_return;
  if (auto& slot = chatSlots().setChatInfoNoNotify) slot(container, chatId, noNotify);
  container.get(conversationListProvider)->setConversationNoNotify(chatId, noNotify);
}

core::Task<void> deleteConversation(core::Container& container, std::string chatId) {
  try {
    auto request = removeConversation(chatId);
    // removeConversation raises on a failed request, and the catch then leaves before the refresh
    // and before another chat is opened.
    co_await std::move(request);
  } catch (const std::exception& e) {
    // The row stays; nothing else changes.
    core::appLog(std::string("remove conversation: ") + e.what());
    co_return;
  }
  refreshList(container);
  auto reopen = container.get(currentChatProvider)->reopenFirstConversation();
  co_await std::move(reopen);
}

core::Task<void> movePinFirst(core::Container& container, std::int64_t pinId) {
  auto request = topSticky(pinId);
  const std::string body = co_await std::move(request);
  // Called for its toast alone: the pins are loaded again whatever the answer. The rows are not,
  // because pin order does not affect them.
  accepted(body);
  auto reload = container.get(stickyListProvider)->loadStickyList();
  co_await std::move(reload);
}

// Takes the pin by value, as the strip item it came from may be gone before the request ends. A
// pin without a chat type is sent as CT_UNKNOWN.
core::Task<void> unpinFromStrip(core::Container& container, StickyItem pin) {
  auto change =
      pinConversation(container, pin.chatId, pin.chatType.value_or(proto::CT_UNKNOWN), false);
  co_await std::move(change);
}

void openConversationRow(core::Container& container, ConversationRow row) {
  if (!row) return;
  container.get(selectedChatIdProvider)->set(row->chatId);
  // openChat clears the counts and publishes them, so the pin strip's pill goes too.
  const ConversationRow before = currentChat(container);
  // Opening another chat resets the composer's popups; a tap on the open chat's row does too.
  container.get(currentChatProvider)->openChat(row);
  const ChatSlots& slots = chatSlots();
  const bool sameChat = before && before->chatId == row->chatId;
  if (sameChat && slots.resetComposerPopups) slots.resetComposerPopups(container);
  // Both slots must be installed and the message list attached before the jump is made.
  if (slots.chatScrollAttached && slots.jumpChatListToNewest &&
      slots.chatScrollAttached(container)) {
    slots.jumpChatListToNewest(container);
  }
}

void openPinnedChat(core::Container& container, const std::string& chatId) {
  // At once: the chat itself opens only after the sort change has been answered.
  if (auto& reset = chatSlots().resetComposerPopups) reset(container);
  container.get(currentChatProvider)->openChatById(chatId).detach();
  app::closeAllToasts();
}

// Discarding both holders at sign-out keeps one account's pins and counts from showing in the next
// session.
void installPinnedConversations() {
  // The rows' own state: the pinned strip and each pin's unread count.
  app::addSessionResetStep(app::SessionResetStage::conversationRows, [](core::Container& c) {
    c.discard(stickyListProvider);
    c.discard(pinnedUnreadCountProvider);
  });
}

}  // namespace conversations
