// The demo's smaller endpoints around the chats: the friend requests waiting for each demo
// account (the count the home frame shows), the friend application, the report of a bot
// button and the share link of a group or bot, which share/info then resolves.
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

constexpr char kRequestListPath[] = "v1/friend/request-list";
constexpr char kApplyPath[] = "v1/friend/apply";
constexpr char kButtonReportPath[] = "v1/msg/button-report";
constexpr char kShareCreatePath[] = "v1/share/create";
constexpr char kShareOrigin[] = "https://www.larkbay.example/";
constexpr std::int64_t kHour = 3600;
constexpr int kDefaultPageSize = 20;

struct DemoRequest {
  const char* senderId;
  const char* senderName;
  proto::ChatType chatType;  // CT_P2P: to be friends; CT_GROUP: to join the group
  const char* groupId;
  const char* groupName;
  const char* remark;
  bool handled;
  int hoursAgo;
};

const std::vector<DemoRequest>& requestsOf(const std::string& userId) {
  static const std::vector<DemoRequest> first = {
      {"100031", "宋雨", proto::CT_P2P, "", "", "我是宋雨，上次活动认识的", false, 2},
      {"100032", "许晨", proto::CT_GROUP, "200001", "栎桥产品讨论组", "想加入讨论组学习一下", false,
       5},
      {"100033", "韩冰", proto::CT_P2P, "", "", "你好，加个好友", true, 30},
  };
  static const std::vector<DemoRequest> second = {
      {"110031", "陈默", proto::CT_P2P, "", "", "骑行群里看到你的", false, 3},
  };
  static const std::vector<DemoRequest> none;
  if (userId == kDemoUserId) return first;
  if (userId == kSecondDemoUserId) return second;
  return none;
}

std::string signedInUser(const RecordedRequest& request) {
  AccountStandin* accounts = demoAccounts();
  return accounts ? accounts->userIdOfToken(request.header("token")) : std::string();
}

proto::FriendRequestItem requestItem(const DemoRequest& r, const std::string& userId,
                                     std::int64_t id, std::int64_t now) {
  proto::FriendRequestItem item;
  item.set_requestid(id);
  item.set_senderid(r.senderId);
  item.set_sendernickname(r.senderName);
  item.set_senderavatarurl(demoAvatarUrl(r.senderId, r.senderName));
  item.set_userid(userId);
  item.set_recvid(r.chatType == proto::CT_GROUP ? r.groupId : userId);
  item.set_chatid(r.chatType == proto::CT_GROUP ? r.groupId : userId);
  item.set_chattype(r.chatType);
  if (r.chatType == proto::CT_GROUP) {
    item.set_groupname(r.groupName);
    item.set_groupavatarurl(demoAvatarUrl(r.groupId, r.groupName));
  }
  item.set_remark(r.remark);
  item.set_agree(r.handled ? 1 : 0);
  item.set_createtime(now - r.hoursAgo * kHour);
  return item;
}

Reply requestList(const RecordedRequest& request) {
  proto::FriendRequestListRequest asked;
  if (!asked.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
  const std::string userId = signedInUser(request);
  const auto& all = requestsOf(userId);
  const int size = asked.pagination().size() > 0 ? asked.pagination().size() : kDefaultPageSize;
  const int page = asked.pagination().page() > 0 ? asked.pagination().page() : 1;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  proto::FriendRequestListResponse answer;
  answer.mutable_header()->set_code(proto::CS_SUCCESS);
  std::int64_t pending = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].handled) ++pending;
    const int at = static_cast<int>(i);
    if (at >= (page - 1) * size && at < page * size) {
      *answer.add_friendrequests() = requestItem(all[i], userId, 900 + at, now);
    }
  }
  answer.set_total(static_cast<std::int64_t>(all.size()));
  answer.set_nothandletotal(pending);
  return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
}

Reply apply(const RecordedRequest& request) {
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("chatId") || !body["chatId"].is_string()) {
    return Reply{.body = jsonEnvelope(nullptr, 0, "参数错误")};
  }
  return Reply{.body = jsonEnvelope(nullptr, kStatusSuccess, "申请已发送")};
}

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
  const int chatType = body.value("chatType", 0);
  return Reply{.body = jsonEnvelope({{"imageKey", demoShareImageKey(chatId)},
                                     {"shareUrl", kShareOrigin},
                                     {"key", demoShareKey(chatType, chatId)},
                                     {"ts", static_cast<std::int64_t>(std::time(nullptr))}})};
}

}  // namespace

std::string demoShareKey(int chatType, const std::string& chatId) {
  return "demo-share-" + std::to_string(chatType) + "-" + chatId;
}

void installNeighboursDemo(StandinService& service) {
  service.on("POST", kRequestListPath, &requestList);
  service.on("POST", kApplyPath, &apply);
  service.on("POST", kButtonReportPath, &buttonReport);
  service.on("POST", kShareCreatePath, &shareCreate);
}

}  // namespace standin
