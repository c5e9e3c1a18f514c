/*
 * Sends one button click as a protobuf request and waits for the server's answer. An exception
 * from the call is logged and replaced by a locally built response, so the caller reads the header
 * in both cases.
 */
#include "features/chat/button_report.h"

#include <exception>
#include <utility>

#include "core/api/api_client.h"
#include "core/proto/common.pb.h"
#include "core/proto/message_call.pb.h"

namespace chat {

namespace {
constexpr char kButtonReportPath[] = "v1/msg/button-report";
}  // namespace

// The texts are taken by value because the coroutine's frame must own them across the suspension.
core::Task<proto::common::ThinResponse> reportButtonClick(std::string msgId,
                                                          proto::ChatType chatType,
                                                          std::string chatId, std::string senderId,
                                                          std::string value) {
  proto::ButtonReportRequest request;
  request.set_msgid(msgId);
  request.set_chattype(chatType);
  request.set_chatid(chatId);
  request.set_senderid(senderId);
  request.set_value(value);
  try {
    std::string path = kButtonReportPath;
    auto call = core::ApiClient::instance().protobuf().postMessage<proto::common::ThinResponse>(
        std::move(path), std::move(request));
    proto::common::ThinResponse answer = co_await std::move(call);
    co_return answer;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  // Reached only after the catch, since success has already returned the server's answer
  // unchanged, including any error code it carries.
  proto::common::ThinResponse failed;
  failed.mutable_header()->set_code(proto::CS_NETWORK_ERROR);
  failed.mutable_header()->set_message(kButtonReportFailed);
  co_return failed;
}

}  // namespace chat
