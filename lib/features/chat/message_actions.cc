/*
 * Carries the recall, deletion and editing of chat messages from the user's choice to the changed
 * list. Recall and the asking form of delete confirm first; every path then notes the session
 * generation, awaits its request and drops the answer if the session has changed meanwhile. Recall
 * answers go to the handlers in recallAnswerSlots, while delete and edit answers are applied here
 * to the message list and the conversation list. The coroutines hold the container by reference,
 * so it must outlive their waits.
 */
#include "features/chat/message_actions.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/push/push_records.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/image_eviction.h"
#include "features/chat/message_api.h"
#include "features/chat/message_list.h"
#include "features/conversations/conversation_list.h"
#include "ui/dialogs/app_dialog.h"

namespace chat {

namespace {

constexpr char kRecallIcon[] = "edit-undo-symbolic";
constexpr char kDeleteIcon[] = "user-trash-symbolic";
constexpr int kActionCodeOk = 1;

// True only after "确 认"; "关 闭", the barrier and Escape all count as no.
core::Task<bool> confirmAction(Gtk::Widget& context, const char* icon, std::string title,
                               std::string text, ui::AppDialogVariant variant) {
  ui::ConfirmDialogOptions options;
  options.variant = variant;
  // Recall passes warning and delete passes danger, so only delete gets the danger flag.
  options.danger = variant == ui::AppDialogVariant::danger;
  options.message = std::move(text);
  options.cancelText = kCloseLabel;
  auto ask = ui::showConfirmDialog(context, icon, title, kConfirmLabel, std::move(options));
  std::optional<bool> yes = co_await std::move(ask);
  co_return yes.value_or(false);
}

// An empty slot leaves the answer unapplied with just a log line, so the handlers must be set
// before the first recall.
void handOn(const RecallAnswerSlots::Handler& slot, core::Container& container,
            const RecallRequest& request, const proto::common::ThinResponse& answer) {
  if (slot) {
    slot(container, request, answer);
  } else {
    core::appLog("撤回结果无人处理: " + request.chatId);
  }
}

// `batch` picks both the request and the slot for its answer. msgIds must not be empty, as the
// single form reads front(); both callers return early when there is no id.
core::Task<void> sendRecall(core::Container& container, RecallRequest request, bool batch) {
  // Read before the request starts: a value read after the wait would match the new session, and
  // an answer meant for the old one could change its lists.
  const std::int64_t generation = core::sessionGeneration;
  proto::common::ThinResponse answer;
  try {
    if (batch) {
      auto call = recallMsgBatch(request.chatId, request.msgIds, request.chatType);
      answer = co_await std::move(call);
    } else {
      auto call = recallMsg(request.chatId, request.msgIds.front(), request.chatType);
      answer = co_await std::move(call);
    }
  } catch (...) {
    // The message stays as it was; the service never heard of the recall.
    core::logApiError(std::current_exception());
    co_return;
  }
  if (!core::isSessionCurrent(generation)) co_return;
  // The answer's header code is not looked at here; the handler gets it together with the request
  // and has to judge it.
  const auto& slots = recallAnswerSlots();
  handOn(batch ? slots.applyBatchRecallResult : slots.applyRecallResult, container, request,
         answer);
}

}  // namespace

std::string batchRecallText(std::size_t count) {
  return "共 " + std::to_string(count) + " 条消息将被撤回，此操作不可撤销。";
}

RecallAnswerSlots& recallAnswerSlots() {
  static RecallAnswerSlots slots;
  return slots;
}

core::Task<void> recallMessage(Gtk::Widget& context, core::Container& container,
                               conversations::ConversationRow chat, std::string msgId,
                               std::string imageUrl) {
  if (!chat || msgId.empty()) co_return;
  auto ask = confirmAction(context, kRecallIcon, kRecallTitle, kRecallText,
                           ui::AppDialogVariant::warning);
  if (!co_await std::move(ask)) co_return;
  RecallRequest request;
  request.chatId = chat->chatId;
  request.chatType = chat->chatType;
  request.msgIds.push_back(std::move(msgId));
  // Pushed even when empty, so that imageUrls stays parallel to msgIds.
  request.imageUrls.push_back(std::move(imageUrl));
  auto send = sendRecall(container, std::move(request), false);
  co_await std::move(send);
}

core::Task<void> recallSelectedMessages(Gtk::Widget& context, core::Container& container,
                                        conversations::ConversationRow chat,
                                        std::vector<std::string> msgIds,
                                        std::vector<std::string> imageUrls) {
  if (!chat || msgIds.empty()) co_return;
  auto ask = confirmAction(context, kRecallIcon, kBatchRecallTitle, batchRecallText(msgIds.size()),
                           ui::AppDialogVariant::warning);
  if (!co_await std::move(ask)) co_return;
  // Pads or cuts the addresses to one per id: three ids with one address become that address and
  // two empty strings. It has to come before msgIds is moved away, since its size is read here.
  imageUrls.resize(msgIds.size());
  RecallRequest request;
  request.chatId = chat->chatId;
  request.chatType = chat->chatType;
  request.msgIds = std::move(msgIds);
  request.imageUrls = std::move(imageUrls);
  auto send = sendRecall(container, std::move(request), true);
  co_await std::move(send);
}

core::Task<void> deleteMessage(Gtk::Widget& context, core::Container& container,
                               conversations::ConversationRow chat, std::string msgId,
                               std::string imageUrl) {
  if (!chat || msgId.empty()) co_return;
  auto ask = confirmAction(context, kDeleteIcon, kDeleteTitle, kDeleteText,
                           ui::AppDialogVariant::danger);
  if (!co_await std::move(ask)) co_return;
  const std::int64_t generation = core::sessionGeneration;
  auto request = deleteMsg(chat->chatId, msgId, chat->chatType);
  std::string body = co_await std::move(request);
  if (!core::isSessionCurrent(generation)) co_return;
  auto apply = applyDeleteAnswer(container, chat->chatId, std::move(msgId), std::move(imageUrl),
                                 std::move(body));
  co_await std::move(apply);
}

core::Task<void> deleteMessageWithoutAsking(core::Container& container,
                                            conversations::ConversationRow chat,
                                            std::string msgId) {
  if (!chat || msgId.empty()) co_return;
  const std::int64_t generation = core::sessionGeneration;
  auto request = deleteMsg(chat->chatId, msgId, chat->chatType);
  std::string body = co_await std::move(request);
  if (!core::isSessionCurrent(generation)) co_return;
  // The empty address makes applyDeleteAnswer skip the image eviction.
  auto apply = applyDeleteAnswer(container, chat->chatId, std::move(msgId), "", std::move(body));
  co_await std::move(apply);
}

core::Task<void> applyDeleteAnswer(core::Container& container, std::string chatId,
                                   std::string msgId, std::string imageUrl, std::string body) {
  if (body.empty()) co_return;  // the request failed and was logged
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) {
    core::appLog("删除消息的回复无法解析");
    co_return;
  }
  const auto code = answer.find("code");
  // The order of the tests matters: the iterator is read only once the key is found, and get<int>
  // runs only on an integer. A code of 1 passes; a missing code, the string "1" or 1.0 ends in the
  // failure toast.
  if (code == answer.end() || !code->is_number_integer() || code->get<int>() != kActionCodeOk) {
    app::showToast(kDeleteFailed);
    co_return;
  }
  // The row goes before the image eviction is awaited, so the list does not wait for the cache.
  container.get(messageListProvider, chatId)->removeMessage(msgId);
  container.get(conversations::conversationListProvider)->refreshConversations();
  if (!imageUrl.empty()) {
    auto evict = evictCachedImage(std::move(imageUrl));
    co_await std::move(evict);
  }
}

core::Task<void> submitMessageEdit(core::Container& container, conversations::ConversationRow chat,
                                   core::MessageItem message, std::string newText,
                                   proto::ContentType contentType) {
  if (!chat || message.msgId.empty()) co_return;
  const std::int64_t generation = core::sessionGeneration;
  // The list's message keeps its text until the service has taken the edit.
  proto::Content edited = message.content;
  // Only the text is replaced; the other fields of the content go to the service unchanged.
  edited.set_text(newText);
  // `edited` is not moved here because the same content is applied to the list after success.
  auto call = editMsg(message.msgId, chat->chatType, chat->chatId, contentType, edited);
  proto::common::ThinResponse answer = co_await std::move(call);
  if (!core::isSessionCurrent(generation)) co_return;
  // A refusal shows the service's own message and leaves both lists untouched.
  if (answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return;
  }
  container.get(conversations::conversationListProvider)->markConversationEdited(chat->chatId);
  // Built from what was sent, not from the answer, so the list takes the submitted text and
  // content type.
  core::MessageEdit edit;
  edit.msgId = message.msgId;
  edit.chatId = chat->chatId;
  edit.content = std::move(edited);
  edit.contentType = contentType;
  container.get(messageListProvider, chat->chatId)->applyEdit(edit);
}

}  // namespace chat
