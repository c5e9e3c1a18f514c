// The demo's form answers, call records, voice messages and card senders: a stretch of the
// first demo group's history with every form field type, call records with and without
// their title, voice messages of 1 and 3 seconds (a key and a full address, with and
// without text), and messages of a stranger, a stopped bot and the system, whose cards
// show what such senders show.
#include <string>

#include "core/proto/bot.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_messages.h"

namespace standin {

namespace {

// Each history record made here goes to this group; the three ids below it are senders that
// installRecordsDemo also gives an info record.
constexpr char kRecordsGroup[] = "200001";
constexpr char kRecordsStranger[] = "100099";
constexpr char kRecordsStoppedBot[] = "300099";
constexpr char kRecordsSystem[] = "900001";
// Base of the send times, in seconds. Records are numbered from 1 and lie a minute apart, so the
// first is sent at 1735700060 and the tenth at 1735700600.
constexpr std::int64_t kRecordsSendTime = 1735700000;

// One JSON object split over raw string literals that the compiler joins, so the commas between
// fields must stay inside the pieces. The answer sits under "value", "selectValue" or
// "selectValues" depending on the field type, and some are left empty to show unanswered fields.
constexpr char kRecordsForm[] =
    R"({"name":{"label":"姓名","type":"input","value":"林小北"},)"
    R"("phone":{"label":"联系电话","type":"input","value":""},)"
    R"("note":{"label":"备注","type":"textarea","value":""},)"
    R"("route":{"label":"路线","type":"radio","selectValue":"北线"},)"
    R"("size":{"label":"衣服尺码","type":"select","selectValue":""},)"
    R"("ride":{"label":"需要接送","type":"switch","value":true},)"
    R"("gear":{"label":"自带装备","type":"checkbox","selectValues":["登山杖","头灯"]},)"
    R"("day":{"label":"出发日期","type":"date","value":"2025-01-04"}})";

// Holds borrowed pointers only; the senders below point at literals and constants, which outlive
// the messages being built.
struct RecordSender {
  const char* id;
  const char* name;
  proto::SenderType type;
};

// Builds everything but the content, which the caller fills in. The number n fixes both id and
// time: n = 3 gives "demo-record-3" at 1735700180. The sequence instead comes from the group's
// history as it stands at the call, so the records follow whatever is already there.
proto::MsgListResponseMsgItem recordMessage(MessagesStandin& histories, int n,
                                            const RecordSender& from, proto::ContentType type) {
  proto::MsgListResponseMsgItem m;
  m.set_msgid("demo-record-" + std::to_string(n));
  m.set_sequence(histories.nextSequence(kRecordsGroup));
  m.set_sendtime(kRecordsSendTime + n * 60);
  // The id is a plain char pointer; wrapping it in a std::string compares the text rather than the
  // addresses.
  m.set_position(std::string(from.id) == kDemoUserId ? "right" : "left");
  m.set_contenttype(type);
  proto::Sender& s = *m.mutable_sender();
  s.set_senderid(from.id);
  s.set_sendertype(from.type);
  s.set_sendernickname(from.name);
  s.set_senderavatarurl(demoAvatarUrl(from.id, from.name));
  return m;
}

}  // namespace

// The service goes unused because nothing is registered here: the records are added to the first
// account's existing histories and chat information. Both must be installed before this call,
// otherwise it returns without adding anything.
void installRecordsDemo(StandinService&) {
  MessagesStandin* histories = demoMessageHistories();
  ChatInfoStandin* info = demoAccount(kDemoUserId).info.get();
  if (!histories || !info) return;

  // The names and avatars in these records repeat those of the senders below, so a sender's card
  // agrees with the messages; change them together.
  proto::User2 stranger;
  stranger.set_userid(kRecordsStranger);
  stranger.set_nickname("路过的徒步者");
  stranger.set_avatarurl(demoAvatarUrl(kRecordsStranger, "路过的徒步者"));
  stranger.set_onlineday(12);
  stranger.set_continuousonlineday(3);
  stranger.set_registertimetext("2024-11-02");
  stranger.set_country("四川");
  stranger.mutable_attr()->set_introduction("刚加入群，想找人一起爬山。");
  info->putUser(stranger);
  proto::Bot stopped;
  stopped.set_botid(kRecordsStoppedBot);
  stopped.set_botname("旧版提醒机器人");
  stopped.set_botavatar(demoAvatarUrl(kRecordsStoppedBot, "旧版提醒机器人"));
  stopped.set_botdescription("已由新版提醒机器人接替。");
  stopped.set_isstop(1);
  info->putBot(stopped);
  // The system sender is stored as a bot record, although its messages carry SENDER_TYPE_SYSTEM.
  proto::Bot system;
  system.set_botid(kRecordsSystem);
  system.set_botname("系统通知");
  system.set_botavatar(demoAvatarUrl(kRecordsSystem, "系统通知"));
  system.set_botdescription("群内的系统消息。");
  info->putBot(system);

  const RecordSender friendSender{"100002", "王芳", proto::SENDER_TYPE_USER};
  const RecordSender me{kDemoUserId, kDemoUserName, proto::SENDER_TYPE_USER};
  const RecordSender strangerSender{kRecordsStranger, "路过的徒步者", proto::SENDER_TYPE_USER};
  const RecordSender stoppedSender{kRecordsStoppedBot, "旧版提醒机器人", proto::SENDER_TYPE_BOT};
  const RecordSender systemSender{kRecordsSystem, "系统通知", proto::SENDER_TYPE_SYSTEM};
  int n = 0;
  // Numbers, builds, fills and appends one message. Since n is captured by reference and raised on
  // each call, the order of the calls below decides ids and times; inserting one in the middle
  // renumbers those after it. The message is appended before the next one asks for its sequence.
  auto add = [&](const RecordSender& from, proto::ContentType type, auto fill) {
    proto::MsgListResponseMsgItem m = recordMessage(*histories, ++n, from, type);
    fill(*m.mutable_content());
    histories->append(kRecordsGroup, std::move(m));
  };
  add(systemSender, proto::CONTENT_TYPE_TEXT,
      [](proto::Content& c) { c.set_text("周末徒步活动报名开始了，请填写报名表。"); });
  add(friendSender, proto::CONTENT_TYPE_FORM, [](proto::Content& c) { c.set_formjson(kRecordsForm); });
  // The signed-in user's own answer, with an empty checkbox list and a switch that is off, next to
  // the filled ones of the form above.
  add(me, proto::CONTENT_TYPE_FORM, [](proto::Content& c) {
    c.set_formjson(R"({"name":{"label":"姓名","type":"input","value":"演示用户"},)"
                   R"("gear":{"label":"自带装备","type":"checkbox","selectValues":[]},)"
                   R"("ride":{"label":"需要接送","type":"switch","value":false}})");
  });
  // In each of the three voice messages the helper's second argument equals the duration set on
  // the content, so the two must be changed together.
  add(friendSender, proto::CONTENT_TYPE_AUDIO, [](proto::Content& c) {
    c.set_audiourl(demoVoiceKey(901, 1));
    c.set_audioduration(1);
    c.set_text("收到，我报名。");
  });
  add(strangerSender, proto::CONTENT_TYPE_AUDIO, [](proto::Content& c) {
    c.set_audiourl(demoVoiceUrl(902, 3));
    c.set_audioduration(3);
  });
  add(me, proto::CONTENT_TYPE_AUDIO, [](proto::Content& c) {
    c.set_audiourl(demoVoiceKey(903, 3));
    c.set_audioduration(3);
    c.set_text("集合地点在北门。");
  });
  // The content stays empty here, which makes this the call record without a title; the next one
  // sets livetype.
  add(friendSender, proto::CONTENT_TYPE_LIVE_AUDIO, [](proto::Content&) {});
  add(me, proto::CONTENT_TYPE_LIVE_VIDEO, [](proto::Content& c) { c.set_livetype("通话时长 12:08"); });
  add(stoppedSender, proto::CONTENT_TYPE_TEXT,
      [](proto::Content& c) { c.set_text("提醒：明早 7:30 集合。"); });
  add(strangerSender, proto::CONTENT_TYPE_TEXT,
      [](proto::Content& c) { c.set_text("我也想去，可以加个好友吗？"); });
}

}  // namespace standin
