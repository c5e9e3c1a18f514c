// What the chat page shows in `make run` beyond the histories: bot answers with buttons at
// the newest end of two bot chats, and, once the first account is connected, a short
// scripted timeline of pushed messages (a few messages over the first minutes, one that
// mentions the user, one bot answer with buttons). Each pushed message also joins its chat's
// history and conversation row, as the service records it.
#include <glib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kScheduleBot[] = "300003";
constexpr std::int64_t kFirstAddedSequence = 10000;  // above every demo history
constexpr guint kTimelineTickSeconds = 1;
constexpr std::int64_t kPageMinute = 60;

// The outer array holds two shapes: a nested array, which is a row of two buttons, and a button
// object standing alone. The result is text because the message field holds JSON as a string.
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

// The message id joins bot id and sequence, so answers in different chats stay distinct even where
// their sequences are equal, as with the two made below.
proto::MsgListResponseMsgItem botAnswer(const std::string& botId, const std::string& botName,
                                        std::int64_t sequence, std::int64_t sendTime,
                                        const std::string& text, const std::string& buttons) {
  proto::MsgListResponseMsgItem m =
      messageEntry("demo-buttons-" + botId + "-" + std::to_string(sequence), sequence, text, botId);
  m.set_sendtime(sendTime);
  proto::Sender& s = *m.mutable_sender();
  s.set_sendertype(proto::SENDER_TYPE_BOT);
  s.set_sendernickname(botName);
  s.set_senderavatarurl(demoAvatarUrl(botId, botName));
  m.mutable_content()->set_buttons(buttons);
  return m;
}

// Progress of the scripted messages. There is a single instance, shared by the timer and the
// socket callbacks, which capture nothing.
struct TimelineState {
  StandinService* service = nullptr;
  std::weak_ptr<const bool> serviceAlive;
  // Index of the first entry not yet pushed; equal to the timeline's size when all are done.
  int next = 0;
  std::int64_t start = 0;  // when the first account was first linked; 0: not yet
  guint timer = 0;
  std::string loginToken;  // of the client's last realtime login
};

TimelineState& timelineState() {
  static TimelineState state;
  return state;
}

// Sends one entry to the client and then records it in the account, using the same id, sequence,
// time and content for both, so that a later history request returns the message the client
// already has.
void pushEntry(const DemoTimelineEntry& entry, std::int64_t now) {
  TimelineState& state = timelineState();
  DemoAccount& account = demoAccount(kDemoUserId);
  const auto chatType = static_cast<proto::ChatType>(entry.chatType);
  const proto::SenderType senderType =
      chatType == proto::CT_BOT ? proto::SENDER_TYPE_BOT : proto::SENDER_TYPE_USER;
  // Takes the number after the chat's newest message; without a history store the sequence is 1.
  const std::int64_t sequence =
      account.histories ? account.histories->nextSequence(entry.chatId) : 1;
  pushes::PushedMessage message;
  message.msgId = "demo-timeline-" + std::string(entry.chatId) + "-" + std::to_string(sequence);
  message.sender = {entry.senderId, senderType, entry.nickname,
                    demoAvatarUrl(entry.senderId, entry.nickname)};
  // The service names a one-to-one or bot message's chat by its receiver.
  message.recvId = chatType == proto::CT_GROUP ? entry.chatId : kDemoUserId;
  message.chatId = chatType == proto::CT_GROUP ? entry.chatId : kDemoUserId;
  message.chatType = chatType;
  message.text = entry.text;
  if (entry.mentionsUser) message.at = {kDemoUserId};
  message.sequence = sequence;
  message.sendTime = now;
  proto::PushMessage push = pushes::pushMessage(message);
  // Added before the content is copied into the history line below, so the buttons are kept there
  // too.
  if (entry.botButtons) push.mutable_content()->set_buttons(weatherButtons());
  state.service->pushBinary(pushes::frame("push_message", push));

  // The history entry is filed under entry.chatId, while the push of a one-to-one or bot message
  // names the user as its chat.
  proto::MsgListResponseMsgItem listed =
      messageEntry(message.msgId, sequence, entry.text, entry.senderId);
  listed.set_sendtime(now);
  *listed.mutable_content() = push.content();
  listed.mutable_sender()->set_sendertype(senderType);
  listed.mutable_sender()->set_sendernickname(entry.nickname);
  listed.mutable_sender()->set_senderavatarurl(message.sender.avatarUrl);
  recordIncomingDemoMessage(account, entry.chatId, chatType, listed, entry.mentionsUser);
}

// Looks up whose token the last realtime login carried. It is false until a login frame has been
// seen, as the token is empty up to then.
bool firstAccountLinked() {
  AccountStandin* accounts = demoAccounts();
  const std::string& token = timelineState().loginToken;
  return accounts && !token.empty() && accounts->userIdOfToken(token) == kDemoUserId;
}

gboolean timelineTick(gpointer) {
  TimelineState& state = timelineState();
  if (state.serviceAlive.expired()) {
    // The returned value removes the source, so the id is cleared here; otherwise a later install
    // would try to remove a source that is gone, and a new connection would not start the timer.
    state.timer = 0;
    return G_SOURCE_REMOVE;
  }
  runDemoTimeline(static_cast<std::int64_t>(std::time(nullptr)));
  // Keeps ticking while entries remain, also when runDemoTimeline pushed nothing because another
  // account is linked.
  if (state.next < static_cast<int>(demoTimeline().size())) return G_SOURCE_CONTINUE;
  state.timer = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace

// Entries must stay in rising order of their seconds, because runDemoTimeline stops at the first
// one that is not due yet.
const std::vector<DemoTimelineEntry>& demoTimeline() {
  static const std::vector<DemoTimelineEntry> entries = {
      {15, "100001", proto::CT_P2P, "100001", "李明", "我到楼下了，你下来吧", false, false},
      {40, "200001", proto::CT_GROUP, "100002", "王芳", "新版首页的交互稿更新了，大家看一下", false,
       false},
      {75, "200003", proto::CT_GROUP, "100004", "刘洋", "@演示用户 构建缓存的问题你之前遇到过吗？",
       true, false},
      {110, kWeatherBot, proto::CT_BOT, kWeatherBot, "天气小助手",
       "未来两小时有阵雨，出门记得带伞。", false, true},
      {160, "200001", proto::CT_GROUP, "100005", "陈静",
       "收到，下午评审前我再过一遍 https://larkbay.test/design/home", false, false},
      {220, "100003", proto::CT_P2P, "100003", "张伟", "周五的分享会你来吗？", false, false},
  };
  return entries;
}

int demoTimelineNext() { return timelineState().next; }

// Keeps the index within the timeline: with six entries, 9 becomes 6, which means finished, and -2
// becomes 0.
void setDemoTimelineNext(int next) {
  timelineState().next = std::max(0, std::min(next, static_cast<int>(demoTimeline().size())));
}

void runDemoTimeline(std::int64_t now) {
  TimelineState& state = timelineState();
  // These chats are the first account's; while another is linked the timeline waits.
  if (!state.service || state.serviceAlive.expired() || !firstAccountLinked()) return;
  // The entries' seconds count from the first run with the right account linked, not from the
  // start of the program. Later runs leave the start alone, so time spent on another account still
  // counts.
  if (state.start == 0) state.start = now;
  const auto& entries = demoTimeline();
  // A loop, as several entries can be due at once: if none has been pushed and 80 seconds have
  // passed, those at 15, 40 and 75 go out together and the one at 110 waits.
  while (state.next < static_cast<int>(entries.size()) &&
         now - state.start >= entries[state.next].atSeconds) {
    pushEntry(entries[state.next++], now);
  }
}

// The bot answers need the message histories to be installed already and are left out otherwise;
// the timeline is set up in either case.
void installChatPageDemo(StandinService& service) {
  if (MessagesStandin* histories = demoMessageHistories()) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    histories->append(
        kWeatherBot,
        botAnswer(kWeatherBot, "天气小助手", kFirstAddedSequence + 1, now - 8 * kPageMinute,
                  "今天多云转晴，最高气温 18℃，空气质量良。", weatherButtons()));
    histories->append(kScheduleBot, botAnswer(kScheduleBot, "日程提醒", kFirstAddedSequence + 1,
                                              now - 150 * kPageMinute,
                                              "10:00 项目周会（三楼会议室）", scheduleButtons()));
  }
  TimelineState& state = timelineState();
  // Must come before the state is reset, which would lose the timer's id and leave the old timer
  // running.
  if (state.timer != 0) g_source_remove(state.timer);
  state = TimelineState{};
  state.service = &service;
  state.serviceAlive = service.lifetime();
  service.onWebSocketText = [](const std::string& text) {
    auto frame = nlohmann::json::parse(text, nullptr, false);
    // A frame without data passes through here unharmed: indexing a non-const object adds a null,
    // which is not an object. Text that is not JSON fails the first test.
    if (frame.is_object() && frame.value("cmd", "") == "login" && frame["data"].is_object()) {
      timelineState().loginToken = frame["data"].value("token", "");
    }
  };
  service.onWebSocketOpen = [] {
    TimelineState& s = timelineState();
    // Starts one timer at most, however many connections open, and none once the timeline is
    // finished. The ticks begin here, but entries wait until a login names the first account.
    if (s.timer == 0 && s.next < static_cast<int>(demoTimeline().size())) {
      s.timer = g_timeout_add_seconds(kTimelineTickSeconds, &timelineTick, nullptr);
    }
  };
}

}  // namespace standin
