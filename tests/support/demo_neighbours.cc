// The demo's smaller endpoints around the chats: the friend application, the report of a bot
// button and the share link of a group or bot, which share/info then resolves. The requests
// waiting for each account are the contacts demo's (demo_contacts.cc).
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/common.pb.h"
#include "core/proto/conversation.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// These three paths are matched in installNeighboursDemo to handlers that keep no state of their
// own, so repeating a request changes nothing in the demo.
constexpr char kApplyPath[] = "v1/friend/apply";
constexpr char kButtonReportPath[] = "v1/msg/button-report";
constexpr char kShareCreatePath[] = "v1/share/create";
constexpr char kShareOrigin[] = "https://www.larkbay.example/";

// Parsing runs with exceptions off: a malformed body becomes a discarded value, which is not an
// object, and gets the same refusal as a body without a string chatId. An accepted application is
// answered but not recorded here.
Reply apply(const RecordedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("chatId") || !body["chatId"].is_string()) {
    return Reply{.body = jsonEnvelope(nullptr, 0, "参数错误")};
  }
  return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, "申请已发送")};
}

// The answer is a serialized protobuf header, unlike the JSON envelopes of the other two handlers,
// so the content type has to be set along with the body.
Reply buttonReport(const RecordedRequest&) {
  proto::common::ThinResponse answer;
  answer.mutable_header()->set_code(proto::CS_SUCCESS);
  answer.mutable_header()->set_message("success");
  return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
}

Reply shareCreate(const RecordedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("chatId") || !body["chatId"].is_string()) {
    return Reply{.body = jsonEnvelope(nullptr, 0, "参数错误")};
  }
  const std::string chatId = body["chatId"].get<std::string>();
  // A missing chatType counts as 0, so a body with only chatId "200001" gets the key
  // "demo-share-0-200001".
  const int chatType = body.value("chatType", 0);
  return Reply{.body = jsonEnvelope({{"imageKey", demoShareImageKey(chatId)},
                                     {"shareUrl", kShareOrigin},
                                     {"key", demoShareKey(chatType, chatId)},
                                     {"ts", static_cast<std::int64_t>(std::time(nullptr))}})};
}

}  // namespace

// Type 2 and chat "200001" give "demo-share-2-200001". It lies outside the unnamed namespace so
// that other demo sources can build the same key that shareCreate hands out.
std::string demoShareKey(int chatType, const std::string& chatId) {
  return "demo-share-" + std::to_string(chatType) + "-" + chatId;
}

void installNeighboursDemo(StandinService& service) {
  service.on("POST", kApplyPath, &apply);
  service.on("POST", kButtonReportPath, &buttonReport);
  service.on("POST", kShareCreatePath, &shareCreate);
}

}  // namespace standin
