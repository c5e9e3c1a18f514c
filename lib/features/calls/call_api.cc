/*
 * Sends the message that starts a voice or video call and posts the follow-up requests about a
 * call's room. Both call senders go through sendCallMessage, which shows a local copy first,
 * sends, then lets the composer settle that copy by the response. The four room requests go
 * through postRoom, which turns an exception into an empty answer. answerSucceeded and
 * toastUnlessSucceeded read such answers, and an empty one counts as a failure without a message.
 */
#include "features/calls/call_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/proto/message.pb.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/composer/message_sender.h"
#include "features/composer/send_answer.h"
#include "features/composer/send_local_echo.h"
#include "features/composer/send_message.h"
#include "ui/format/ids.h"
#include "core/text/json_text.h"

namespace calls {
namespace {

// The strings are taken by value so that the coroutine owns them across its waits. Looking up the
// device id is inside the try as well: if it throws, nothing is posted and the answer is "".
core::Task<std::string> postRoom(std::string path, std::string roomId, bool withDevice) {
  try {
    auto& client = core::ApiClient::instance().json();
    if (withDevice) {
      auto asking = core::getDeviceId();
      std::string own = co_await std::move(asking);
      // The header has to be set before the post is created, or this request could leave without
      // it.
      client.setDefaultHeader(composer::kDeviceIdHeader, own);
    }
    nlohmann::ordered_json body;
    body["roomId"] = roomId;
    auto posting = client.postJson(std::move(path), std::move(body));
    co_return co_await std::move(posting);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  // Reached only after an exception was logged.
  co_return "";
}

// Returns an empty result when sending is not allowed or the response code is not CS_SUCCESS. The
// container is a pointer used again after the wait, so it must stay alive until the task ends.
core::Task<CallMessageResult> sendCallMessage(core::Container* container,
                                              proto::ContentType type, std::string text,
                                              proto::ChatType chatType, std::string chatId,
                                              std::vector<std::string> userIds,
                                              std::string descriptionJson) {
  // Checked before the local copy is made, so a refused call leaves no message in the chat.
  if (!composer::checkSendAllowed(*container, chatId, type)) co_return CallMessageResult{};
  proto::Content content;
  content.set_text(text);
  content.set_formjson(descriptionJson);
  for (const auto& id : userIds) content.add_liveinviteuserids(id);

  // The same id goes into the local copy, the pending record, the request and the result, so all
  // four refer to one message.
  std::string msgId = ui::compactUuid();
  auto list = container->get(chat::messageListProvider, chatId);
  list->addSentMessage(composer::buildLocalEcho(*container, msgId, type, content, chatType, chatId,
                                                proto::Instruction{}, ""));

  composer::PendingSend pending = composer::pendingSend(msgId, chatType, chatId);
  // The text and type are recorded before the request starts, so they are at hand if the send
  // fails.
  pending.failInfo.text = text;
  pending.failInfo.contentType = type;
  auto sending = composer::sendMessage(*container, msgId, chatType, chatId, 0, type, content, "",
                                       proto::MediaInfo{});
  proto::MsgSendResponse response = co_await std::move(sending);
  const bool sent = response.header().code() == proto::CS_SUCCESS;
  CallMessageResult result;
  // The token and id are set together or not at all, so a caller can test msgId alone.
  if (sent) result = {response.livejointoken(), msgId};
  auto handling = composer::handleSendResponse(*container, std::move(pending), response);
  // The caller gets its result only after the response has been handled for the local copy.
  co_await std::move(handling);
  co_return result;
}

}  // namespace

// Not a coroutine itself: it hands its arguments to sendCallMessage and returns that task. The
// container has to outlive the task.
core::Task<CallMessageResult> sendVoiceCallMessage(core::Container& container,
                                                   proto::ChatType chatType, std::string chatId,
                                                   std::vector<std::string> userIds,
                                                   std::string descriptionJson) {
  return sendCallMessage(&container, proto::CONTENT_TYPE_LIVE_AUDIO, kVoiceCallText, chatType,
                         std::move(chatId), std::move(userIds), std::move(descriptionJson));
}

core::Task<CallMessageResult> sendVideoCallMessage(core::Container& container,
                                                   proto::ChatType chatType, std::string chatId,
                                                   std::vector<std::string> userIds,
                                                   std::string descriptionJson) {
  return sendCallMessage(&container, proto::CONTENT_TYPE_LIVE_VIDEO, kVideoCallText, chatType,
                         std::move(chatId), std::move(userIds), std::move(descriptionJson));
}

core::Task<std::string> liveCancelApi(std::string roomId) {
  return postRoom(kLiveCancelPath, std::move(roomId), false);
}
core::Task<std::string> liveRefuseApi(std::string roomId) {
  return postRoom(kLiveRefusePath, std::move(roomId), true);
}
core::Task<std::string> liveHangUpApi(std::string roomId) {
  return postRoom(kLiveHangUpPath, std::move(roomId), false);
}
core::Task<std::string> liveFailedApi(std::string roomId) {
  return postRoom(kLiveFailedPath, std::move(roomId), false);
}

// Writes message only when the answer is an object whose code is not 1 and whose msg is a string;
// otherwise it is left as it was. For example, {"code":5,"msg":"busy"} returns false and sets
// "busy", and {"code":1} returns true.
bool answerSucceeded(const std::string& answer, std::string* message) {
  const auto parsed = core::parseJson(answer);
  if (!parsed.is_object()) return false;
  if (core::answerCode(parsed) == 1) return true;
  if (message) {
    auto msg = parsed.find("msg");
    if (msg != parsed.end() && msg->is_string()) *message = msg->get<std::string>();
  }
  return false;
}

void toastUnlessSucceeded(const std::string& answer) {
  // Starts empty, so a failure that brings no msg shows no toast.
  std::string message;
  if (!answerSucceeded(answer, &message) && !message.empty()) app::showToast(message);
}

}  // namespace calls
