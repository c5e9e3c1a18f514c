/*
 * Carries a send from its call to the final state of the chat's item. finishSend starts a detached
 * coroutine that awaits the answer and hands it to handleSendResponse, which finds the item by the
 * msgId in PendingSend. The item must therefore be in the list under that msgId before the answer
 * arrives. The session is compared after each wait.
 */
#include "features/composer/send_answer.h"

#include <utility>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/composer/message_sender.h"
#include "features/composer/video_duration.h"
#include "features/conversations/message_preview.h"

namespace composer {
namespace {

// The pending send and the call are held by value, as finishSend has returned by the time the
// answer comes; the container must outlive the wait.
core::Task<void> awaitAndHandle(core::Container* container, PendingSend pending,
                                core::Task<proto::MsgSendResponse> call, std::int64_t generation) {
  proto::MsgSendResponse response = co_await std::move(call);
  if (core::sessionGeneration != generation) co_return;
  auto handling = handleSendResponse(*container, std::move(pending), std::move(response));
  co_await std::move(handling);
}

}  // namespace

PendingSend pendingSend(const std::string& msgId, proto::ChatType chatType,
                        const std::string& chatId) {
  PendingSend pending;
  pending.msgId = msgId;
  pending.chatType = chatType;
  pending.chatId = chatId;
  // Named in the record too, so that a later resend finds the chat without relying on which one is
  // open.
  pending.failInfo.chatType = chatType;
  pending.failInfo.chatId = chatId;
  return pending;
}

std::string failureText(const proto::MsgSendResponse& response) {
  const std::string& message = response.header().message();
  return message.empty() ? std::string(kSendNetworkError) : message;
}

core::Task<void> handleSendResponse(core::Container& container, PendingSend pending,
                                    proto::MsgSendResponse response) {
  auto list = container.get(chat::messageListProvider, pending.chatId);
  if (response.header().code() != proto::CS_SUCCESS) {
    // Shown before the lookup, so the user learns of the failure even when the item is gone.
    app::showToast(failureText(response));
    chat::MessageRef found = list->findMessage(pending.msgId);
    if (!found) co_return;
    core::MessageItem item = *found;
    item.sendStatus = core::MessageSendStatus::fail;
    item.failInfo = std::move(pending.failInfo);
    list->replaceMessage(std::move(item));
    co_return;
  }

  // A video shows as sent only with its duration, which takes one more request; the
  // item is looked up after it, as the list may have changed meanwhile.
  std::int64_t videoDuration = 0;
  if (pending.videoAddress) {
    std::string address = *pending.videoAddress;
    // A second check for a second wait: the one in awaitAndHandle covers only the time up to the
    // answer.
    std::int64_t generation = core::sessionGeneration;
    auto lookup = fetchVideoDuration(std::move(address));
    videoDuration = co_await std::move(lookup);
    if (core::sessionGeneration != generation) co_return;
    list = container.get(chat::messageListProvider, pending.chatId);
  }
  chat::MessageRef found = list->findMessage(pending.msgId);
  if (!found) co_return;
  core::MessageItem item = *found;
  // Runs before the fields below are set, so the status, the sequence and a video's address and
  // duration win over anything the callback writes to them.
  if (pending.onSuccess) pending.onSuccess(item);
  item.sendStatus = core::MessageSendStatus::success;
  item.sequence = response.sequence();
  if (pending.videoAddress) {
    item.content.set_videourl(*pending.videoAddress);
    item.content.set_videoduration(videoDuration);
  }
  // Copied rather than moved, as the preview update reads the finished item next.
  list->replaceMessage(item);
  conversations::updatePreviewAfterSend(container, item, pending.chatType, pending.chatId);
}

void finishSend(core::Container& container, PendingSend pending,
                core::Task<proto::MsgSendResponse> call) {
  // The generation is read here, when the send starts, and not when the answer comes.
  awaitAndHandle(&container, std::move(pending), std::move(call), core::sessionGeneration).detach();
}

}  // namespace composer
