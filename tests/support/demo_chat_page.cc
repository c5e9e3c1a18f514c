// What the chat page shows in `make run` beyond the histories: bot answers with buttons at
// the newest end of two bot chats, and, once the client is connected, a message pushed into
// a group, a one-to-one chat or a bot chat now and then (each also joins its history, so a
// chat opened again lists it).
#include <glib.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kScheduleBot[] = "300003";
constexpr std::int64_t kFirstAddedSequence = 10000;  // above every demo history
constexpr guint kPushIntervalSeconds = 20;
constexpr std::int64_t kMinute = 60;

struct DemoPush {
  const char* chatId;
  proto::ChatType chatType;
  const char* senderId;
  proto::SenderType senderType;
  const char* nickname;
  const char* text;
  bool withButtons;
};

const std::vector<DemoPush>& demoPushes() {
  static const std::vector<DemoPush> pushes = {
      {"200001", proto::CT_GROUP, "100002", proto::SENDER_TYPE_USER, "王芳",
       "新版首页的交互稿更新了，大家看一下", false},
      {"100001", proto::CT_P2P, "100001", proto::SENDER_TYPE_USER, "李明", "我到楼下了，你下来吧",
       false},
      {kWeatherBot, proto::CT_BOT, kWeatherBot, proto::SENDER_TYPE_BOT, "天气小助手",
       "未来两小时有阵雨，出门记得带伞。", true},
      {"200001", proto::CT_GROUP, "100005", proto::SENDER_TYPE_USER, "陈静",
       "收到，下午评审前我再过一遍 https://larkbay.test/design/home", false},
      {"200003", proto::CT_GROUP, "100004", proto::SENDER_TYPE_USER, "刘洋",
       "有人用过新的构建缓存吗？", false},
  };
  return pushes;
}

std::string weatherButtons() {
  return nlohmann::json::array(
             {nlohmann::json::array(
                  {{{"text", "查看详情"},
                    {"actionType", 1},
                    {"url", "https://larkbay.test/weather/today"}},
                   {{"text", "复制预报"}, {"actionType", 2}, {"value", "今天多云转晴，18℃"}}}),
              {{"text", "明天天气"}, {"actionType", 3}, {"value", "tomorrow"}}})
      .dump();
}

std::string scheduleButtons() {
  return nlohmann::json::array(
             {nlohmann::json::array(
                 {{{"text", "已完成"}, {"actionType", 3}, {"value", "done"}},
                  {{"text", "稍后提醒"}, {"actionType", 3}, {"value", "later"}}})})
      .dump();
}

proto::MsgListResponseMsgItem botAnswer(const std::string& botId, const std::string& botName,
                                        std::int64_t sequence, std::int64_t sendTime,
                                        const std::string& text, const std::string& buttons) {
  proto::MsgListResponseMsgItem m =
      messageEntry("demo-buttons-" + botId + "-" + std::to_string(sequence), sequence, text, botId);
  m.set_sendtime(sendTime);
  proto::Sender& s = *m.mutable_sender();
  s.set_sendertype(proto::SENDER_TYPE_BOT);
  s.set_sendernickname(botName);
  s.set_senderavatarurl("https://cdn.larkbay.test/demo/avatars/" + botId + ".png");
  m.mutable_content()->set_buttons(buttons);
  return m;
}

struct PushState {
  StandinService* service = nullptr;
  std::size_t next = 0;
  std::int64_t sequence = kFirstAddedSequence + 100;
  guint timer = 0;
  std::string loginToken;  // of the client's last realtime login
};

PushState& pushState() {
  static PushState state;
  return state;
}

gboolean pushNext(gpointer) {
  PushState& state = pushState();
  // These chats are the first account's; the second one gets no pushes of them.
  if (isSecondDemoToken(state.loginToken)) return G_SOURCE_CONTINUE;
  const DemoPush& p = demoPushes()[state.next++ % demoPushes().size()];
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t sequence = ++state.sequence;
  pushes::PushedMessage message;
  message.msgId = "demo-push-" + std::to_string(sequence);
  message.sender = {p.senderId, p.senderType, p.nickname,
                    std::string("https://cdn.larkbay.test/demo/avatars/") + p.senderId + ".png"};
  message.recvId = p.chatType == proto::CT_GROUP ? p.chatId : kDemoUserId;
  message.chatId = p.chatType == proto::CT_GROUP ? p.chatId : kDemoUserId;
  message.chatType = p.chatType;
  message.text = p.text;
  message.sequence = sequence;
  message.sendTime = now;
  proto::PushMessage push = pushes::pushMessage(message);
  if (p.withButtons) push.mutable_content()->set_buttons(weatherButtons());
  state.service->pushBinary(pushes::frame("push_message", push));

  if (MessagesStandin* histories = demoMessageHistories()) {
    proto::MsgListResponseMsgItem listed =
        messageEntry(message.msgId, sequence, p.text, p.senderId);
    listed.set_sendtime(now);
    *listed.mutable_content() = push.content();
    listed.mutable_sender()->set_sendertype(p.senderType);
    listed.mutable_sender()->set_sendernickname(p.nickname);
    listed.mutable_sender()->set_senderavatarurl(message.sender.avatarUrl);
    histories->append(p.chatId, std::move(listed));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void installChatPageDemo(StandinService& service) {
  if (MessagesStandin* histories = demoMessageHistories()) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    histories->append(
        kWeatherBot,
        botAnswer(kWeatherBot, "天气小助手", kFirstAddedSequence + 1, now - 8 * kMinute,
                  "今天多云转晴，最高气温 18℃，空气质量良。", weatherButtons()));
    histories->append(kScheduleBot, botAnswer(kScheduleBot, "日程提醒", kFirstAddedSequence + 1,
                                              now - 150 * kMinute, "10:00 项目周会（三楼会议室）",
                                              scheduleButtons()));
  }
  PushState& state = pushState();
  state.service = &service;
  service.onWebSocketText = [](const std::string& text) {
    auto frame = nlohmann::json::parse(text, nullptr, false);
    if (frame.is_object() && frame.value("cmd", "") == "login" && frame["data"].is_object()) {
      pushState().loginToken = frame["data"].value("token", "");
    }
  };
  service.onWebSocketOpen = [] {
    PushState& s = pushState();
    if (s.timer == 0) s.timer = g_timeout_add_seconds(kPushIntervalSeconds, &pushNext, nullptr);
  };
}

}  // namespace standin
