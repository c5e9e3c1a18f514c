/*
 * Builds the chat's message requests, posts them through the shared ApiClient and returns the
 * answers. The Protocol Buffers calls first await setDeviceIdHeader, because the header sits on
 * the shared client and not on the request, so it must be in place before the post is made. The
 * two JSON calls, delete and edit records, skip that step. Failures part ways here: editMsg turns
 * an exception into an answer with an error header, deleteMsg leaves them to postJsonOrEmpty, and
 * the other calls let the exception reach the awaiting caller.
 */
#include "features/chat/message_api.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/log/log.h"
#include "core/proto/message.pb.h"
#include "core/proto/message_call.pb.h"

namespace chat {

namespace {

constexpr char kBySeqPath[] = "v1/msg/list-message-by-seq";
constexpr char kOlderPath[] = "v1/msg/list-message";
constexpr char kAroundPath[] = "v1/msg/list-message-by-mid-seq";
constexpr char kRecallPath[] = "v1/msg/recall-msg";
constexpr char kBatchRecallPath[] = "v1/msg/recall-msg-batch";
constexpr char kEditPath[] = "v1/msg/edit-message";
constexpr char kDeletePath[] = "v1/msg/delete";
constexpr char kEditRecordsPath[] = "/v1/msg/list-message-edit-record";
constexpr char kDeviceIdHeader[] = "Device-Id";
constexpr int kOlderPageSize = 30;
constexpr int kEditRecordsPageSize = 10;

// The request's sequence field is 32 bits wide; a larger value is clamped, not wrapped.
std::int32_t wireSequence(std::int64_t sequence) {
  // The bounds are 64-bit because std::clamp takes its three arguments in one type, and the clamp
  // has to come before the narrowing cast. 3000000000 becomes 2147483647, where a bare cast would
  // give -1294967296; -1 passes unchanged.
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(std::clamp(sequence, kMin, kMax));
}

// Looks the device id up anew on every call. An exception from the lookup ends the calling
// coroutine before it has built a request.
core::Task<void> setDeviceIdHeader() {
  std::string deviceId = co_await core::getDeviceId();
  core::ApiClient::instance().protobuf().setDefaultHeader(kDeviceIdHeader, deviceId);
}

}  // namespace

// The strings are taken by value, here and in the calls below, because the coroutine is suspended
// while it waits for the device id: a reference to a caller's temporary could dangle by the time
// the request is filled.
core::Task<proto::MsgListBySeqResponse> listMessagesBySeq(proto::ChatType chatType,
                                                          std::string chatId,
                                                          std::int64_t sequence) {
  co_await setDeviceIdHeader();
  proto::MsgListBySeqRequest request;
  request.set_chatid(chatId);
  request.set_chattype(chatType);
  request.set_sequence(wireSequence(sequence));
  // Logs the sequence as the caller gave it; the request carries the clamped one, so the two
  // differ for values outside 32 bits.
  core::appLog("通过序列号获取消息，sequence: " + std::to_string(sequence) +
               ", conversationId: " + chatId);
  std::string path = kBySeqPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::MsgListBySeqResponse>(
      std::move(path), std::move(request));
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::MsgListResponse> listOlderMessages(proto::ChatType chatType, std::string chatId,
                                                     std::string previousMsgId) {
  co_await setDeviceIdHeader();
  proto::MsgListRequest request;
  request.set_chatid(chatId);
  request.set_chattype(chatType);
  request.set_size(kOlderPageSize);
  request.set_previousmsgid(previousMsgId);
  std::string path = kOlderPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::MsgListResponse>(
      std::move(path), std::move(request));
  proto::MsgListResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::MsgListBySeqResponse> listMessagesAround(proto::ChatType chatType,
                                                           std::string chatId,
                                                           std::int64_t sequence, int afterSize,
                                                           std::string msgId) {
  co_await setDeviceIdHeader();
  proto::MsgListBySeqRequest request;
  request.set_chatid(chatId);
  request.set_chattype(chatType);
  request.set_sequence(wireSequence(sequence));
  // Asks for nothing before the anchor, so the window extends only towards later messages.
  request.set_beforesize(0);
  request.set_aftersize(afterSize);
  request.set_msgid(msgId);
  std::string path = kAroundPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::MsgListBySeqResponse>(
      std::move(path), std::move(request));
  proto::MsgListBySeqResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::common::ThinResponse> recallMsg(std::string chatId, std::string msgId,
                                                  proto::ChatType chatType) {
  co_await setDeviceIdHeader();
  proto::MsgRecallRequest request;
  request.set_chatid(chatId);
  request.set_msgid(msgId);
  request.set_chattype(chatType);
  std::string path = kRecallPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
      std::move(path), std::move(request));
  proto::common::ThinResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::common::ThinResponse> recallMsgBatch(std::string chatId,
                                                       std::vector<std::string> msgIds,
                                                       proto::ChatType chatType) {
  co_await setDeviceIdHeader();
  proto::MsgBatchRecallRequest request;
  request.set_chatid(chatId);
  // Moves the ids out of the coroutine's own copy of the list, in order; msgIds holds moved-from
  // strings afterwards and must not be read again.
  for (auto& id : msgIds) request.add_msgids(std::move(id));
  request.set_chattype(chatType);
  std::string path = kBatchRecallPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
      std::move(path), std::move(request));
  proto::common::ThinResponse answer = co_await std::move(call);
  co_return answer;
}

core::Task<proto::common::ThinResponse> editMsg(std::string msgId, proto::ChatType chatType,
                                                std::string chatId, proto::ContentType contentType,
                                                proto::Content content) {
  // The try also covers the device id lookup, so a failure there gives the same network error
  // answer as a failed post.
  try {
    co_await setDeviceIdHeader();
    proto::MsgEditRequest request;
    request.set_msgid(msgId);
    request.set_chatid(chatId);
    request.set_chattype(chatType);
    *request.mutable_content() = std::move(content);
    request.set_contenttype(contentType);
    std::string path = kEditPath;
    auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
        std::move(path), std::move(request));
    proto::common::ThinResponse answer = co_await std::move(call);
    co_return answer;
  } catch (...) {
    // The exception has to be fetched inside the handler, as std::current_exception is null
    // outside it. Control then runs on to the failure answer below.
    core::logApiError(std::current_exception());
  }
  proto::common::ThinResponse failed;
  // The failure has the shape of a service answer, so the caller tests one header code and can
  // show the header's message in either case.
  failed.mutable_header()->set_code(proto::CS_NETWORK_ERROR);
  failed.mutable_header()->set_message(kEditNetworkFailure);
  co_return failed;
}

core::Task<std::string> deleteMsg(std::string chatId, std::string msgId,
                                  proto::ChatType chatType) {
  // An ordered_json writes its keys in the order they are set here; a plain json object would sort
  // them by name.
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["msgId"] = msgId;
  body["chatType"] = static_cast<int>(chatType);
  auto request = core::postJsonOrEmpty(kDeletePath, std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

core::Task<std::string> listEditRecords(std::string msgId, int page) {
  nlohmann::ordered_json body;
  body["msgId"] = msgId;
  body["size"] = kEditRecordsPageSize;
  body["page"] = page;
  std::string path = kEditRecordsPath;
  // Posts through the client itself rather than postJsonOrEmpty, so a failed request stays
  // distinct from an empty body.
  auto request = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

}  // namespace chat
