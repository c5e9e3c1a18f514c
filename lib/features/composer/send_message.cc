/*
 * Turns a composed message into one protobuf request and gives its caller a response whatever
 * happens. sendMessage reads the chat's extras, writes them into the content and hands everything
 * to postSendRequest, which puts the device id on the client, fills the request and waits for the
 * answer. Callers that have already applied extras can start at postSendRequest. Failures come
 * back as an ordinary response, so callers look at the header code and need no exception handling.
 */
#include "features/composer/send_message.h"

#include <utility>

#include "core/api/api_client.h"
#include "core/state/container.h"
#include "features/composer/message_sender.h"
#include "features/composer/send_chat_state.h"

namespace composer {

ChatSendExtras chatSendExtras(core::Container& container, const std::string& chatId) {
  ChatSendExtras extras;
  extras.llmParams = chatLlmParamsJson(container, chatId);
  extras.menu = chatMenuStatesJson(container, chatId);
  return extras;
}

// An absent extra leaves its field as the caller set it, while a present one overwrites it, even
// when its text is just "{}".
void applySendExtras(const ChatSendExtras& extras, proto::Content& content) {
  if (extras.llmParams) content.set_llmparams(*extras.llmParams);
  if (extras.menu) content.set_menu(*extras.menu);
}

proto::MsgSendResponse networkErrorResponse() {
  proto::MsgSendResponse response;
  response.mutable_header()->set_code(proto::CS_NETWORK_ERROR);
  response.mutable_header()->set_message(kSendNetworkError);
  return response;
}

core::Task<proto::MsgSendResponse> postSendRequest(std::string msgId, proto::ChatType chatType,
                                                   std::string chatId, std::int64_t instructionId,
                                                   proto::ContentType contentType,
                                                   proto::Content content, std::string parentId,
                                                   proto::MediaInfo mediaInfo) {
  // The block also covers the device id lookup, so a failure there ends in the same network error
  // response as a failed post.
  try {
    std::string deviceId = co_await core::getDeviceId();
    auto& client = core::ApiClient::instance().protobuf();
    // The header is set on the client itself before the call is built, so it is in place for this
    // request and stays for later ones.
    client.setDefaultHeader(kDeviceIdHeader, deviceId);

    proto::MsgSendRequest request;
    request.set_msgid(msgId);
    request.set_chatid(chatId);
    request.set_chattype(chatType);
    *request.mutable_content() = std::move(content);
    request.set_contenttype(contentType);
    request.set_instructionid(instructionId);
    request.set_parentid(parentId);
    *request.mutable_mediainfo() = std::move(mediaInfo);

    std::string path = kSendMessagePath;
    auto call = client.postMessage<proto::MsgSendResponse>(std::move(path), std::move(request));
    proto::MsgSendResponse response = co_await std::move(call);
    co_return response;
  } catch (...) {
  }
  co_return networkErrorResponse();
}

core::Task<proto::MsgSendResponse> sendMessage(core::Container& container, std::string msgId,
                                               proto::ChatType chatType, std::string chatId,
                                               std::int64_t instructionId,
                                               proto::ContentType contentType,
                                               proto::Content content, std::string parentId,
                                               proto::MediaInfo mediaInfo) {
  // This function is not a coroutine, so the extras are fixed at the call, however late the task
  // is awaited. chatId must be read here, before the next statement moves it away.
  applySendExtras(chatSendExtras(container, chatId), content);
  return postSendRequest(std::move(msgId), chatType, std::move(chatId), instructionId, contentType,
                         std::move(content), std::move(parentId), std::move(mediaInfo));
}

}  // namespace composer
