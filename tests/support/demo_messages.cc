// The message histories of the demo chats.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_agent_report.h"
#include "tests/support/standin_message_actions.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// Must not exceed the number of entries in kUserNames, which is indexed by chat; kBotChats is
// bound to kBotNames in the same way.
constexpr int kUserChats = 20;
constexpr int kGroupChats = 10;
constexpr int kBotChats = 6;
constexpr int kUserMessages = 80;
constexpr int kGroupMessages = 160;
constexpr int kBotMessages = 60;
constexpr std::int64_t kFirstSendTime = 1733000000;  // early December 2024
constexpr std::int64_t kMessageGap = 437;            // seconds between two demo messages
constexpr int kQuoteEvery = 13;
constexpr int kRecallEvery = 47;
constexpr int kEditEvery = 31;
// Every so often an own text message was sent through an instruction (no 编辑 in its menu).
constexpr int kInstructionEvery = 11;

const std::array<const char*, 20> kUserNames = {
    "李明", "王芳", "张伟", "刘洋", "陈静", "杨帆", "赵磊", "黄丽", "周杰", "吴昊",
    "徐婷", "孙强", "马丽", "朱军", "胡敏", "郭涛", "何静", "高峰", "林娜", "罗斌"};
const std::array<const char*, 6> kBotNames = {"天气小助手", "翻译官",   "日程提醒",
                                              "代码助手",   "新闻速递", "学习伙伴"};
const std::array<const char*, 16> kTexts = {"早上好！今天的会议改到十点了。",
                                            "收到，我这边准备一下材料。",
                                            "晚上一起吃饭吗？新开了一家川菜馆。",
                                            "这个方案我看过了，整体没问题，细节再对一下。",
                                            "周末有空吗？想约你去爬山。",
                                            "文件我已经发到群里了，大家查收一下。",
                                            "哈哈哈，太有意思了",
                                            "路上堵车，可能要晚到二十分钟。",
                                            "好的，明天见！",
                                            "下午三点在三楼会议室，别忘了带电脑。",
                                            "这周的报表麻烦今天下班前提交。",
                                            "谢谢你的帮忙，改天请你喝咖啡。",
                                            "版本已经发布了，有问题随时反馈。",
                                            "我刚到家，等会儿回复你。",
                                            "这个问题我查了一下，是配置写错了。",
                                            "大家辛苦了，项目顺利上线🎉"};
const std::array<const char*, 4> kFiles = {"季度总结.pdf", "需求文档v2.docx", "预算表.xlsx",
                                           "会议纪要.txt"};

// Content types in the order the demo cycles through them; text comes up most often.
const std::vector<proto::ContentType> kTypeCycle = {
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_TEXT,       proto::CONTENT_TYPE_IMAGE,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_MARKDOWN,   proto::CONTENT_TYPE_TEXT,
    proto::CONTENT_TYPE_FILE, proto::CONTENT_TYPE_TEXT,       proto::CONTENT_TYPE_FORM,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_POST,       proto::CONTENT_TYPE_EXPRESSION,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_HTML,       proto::CONTENT_TYPE_TIP,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_VIDEO,      proto::CONTENT_TYPE_AUDIO,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_LIVE_VIDEO, proto::CONTENT_TYPE_LIVE_AUDIO,
    proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_A2UI};

// The type defaults to a user, so people are written as just an id and a name, and bots add the
// third value.
struct Sender {
  std::string id;
  std::string name;
  proto::SenderType type = proto::SENDER_TYPE_USER;
};

// A short text for quotes: what a reply shows of the message it quotes.
std::string quoteTextOf(const proto::MsgListResponseMsgItem& m) {
  switch (m.contenttype()) {
    case proto::CONTENT_TYPE_IMAGE:
      return "[图片]";
    case proto::CONTENT_TYPE_FILE:
      return "[文件] " + m.content().filename();
    case proto::CONTENT_TYPE_VIDEO:
      return "[视频]";
    case proto::CONTENT_TYPE_AUDIO:
      return "[语音]";
    default:
      return m.content().text();
  }
}

// Everything is derived from n, with no clock or random source, so a chat has the same content in
// each run.
void fillContent(proto::MsgListResponseMsgItem& m, proto::ContentType type, int n) {
  proto::Content& c = *m.mutable_content();
  const std::string num = std::to_string(n);
  m.set_contenttype(type);
  switch (type) {
    case proto::CONTENT_TYPE_IMAGE:
      c.set_imageurl(demoPhotoUrl(n % 12, n % 2 == 0));
      c.set_imagename("photo" + std::to_string(n % 12) + ".jpg");
      c.set_imagewidth(1280);
      // Must agree with the wide flag above: even n is 16:9 and odd n is 4:3, the shapes photo()
      // draws. As 12 is even, n % 12 keeps the parity, so a photo number has one shape throughout.
      c.set_imageheight(n % 2 ? 960 : 720);
      break;
    case proto::CONTENT_TYPE_MARKDOWN:
      c.set_text("## 今日要点\n\n- 完成接口联调\n- 修复 **3** 个问题\n- 明天评审 `v" + num +
                 "`\n\n> 有疑问请在群里提出。");
      break;
    case proto::CONTENT_TYPE_FILE: {
      const std::string name = kFiles[n % kFiles.size()];
      c.set_filename(name);
      c.set_fileurl(demoFileUrl(n, name));
      // Takes the same n as the address, so the announced size matches the body served: n = 17
      // gives 37888 for both.
      c.set_filesize(demoFileSize(n));
      break;
    }
    case proto::CONTENT_TYPE_FORM:
      c.set_text("活动报名表");
      c.set_formjson(R"({"name":{"id":"name","type":"input","label":"姓名","value":""},)"
                     R"("count":{"id":"count","type":"input","label":"人数","value":"1"}})");
      break;
    case proto::CONTENT_TYPE_POST:
      c.set_postid(std::to_string(5000 + n % 300));
      c.set_posttitle("分享一篇读书笔记");
      c.set_postcontent("最近读完了《平凡的世界》，记录几点感想……");
      c.set_postcontenttype("1");
      break;
    case proto::CONTENT_TYPE_EXPRESSION:
      c.set_imageurl(demoStickerUrl(n % 8));
      // Follows the sticker number, so one id stands for one picture: n = 11 is sticker 3 with id
      // 103.
      c.set_expressionid(std::to_string(100 + n % 8));
      break;
    case proto::CONTENT_TYPE_HTML:
      c.set_text("<h3>系统公告</h3><p>本周六 <b>02:00-04:00</b> 进行例行维护。</p>");
      break;
    case proto::CONTENT_TYPE_TIP:
      c.set_text("以下为新消息");
      break;
    case proto::CONTENT_TYPE_VIDEO:
      c.set_videourl(demoVideoUrl(n % 5));
      c.set_videoduration(8 + n % 50);
      c.set_imageurl(demoVideoCoverUrl(n % 5));
      break;
    case proto::CONTENT_TYPE_AUDIO:
      // Half of them name a key below the audio base, as older messages do.
      c.set_audioduration(2 + n % 40);
      // The announced length is written into the address too, so the tune served lasts as long as
      // the message says. For n = 45 that is 7 seconds and the key "demo/voice-45-7.wav". The
      // range of 2 to 41 stays inside voiceTune's limit.
      c.set_audiourl(n % 2 ? demoVoiceKey(n, 2 + n % 40) : demoVoiceUrl(n, 2 + n % 40));
      break;
    case proto::CONTENT_TYPE_LIVE_VIDEO:
    case proto::CONTENT_TYPE_LIVE_AUDIO:
      c.set_livetype(type == proto::CONTENT_TYPE_LIVE_VIDEO ? "video" : "audio");
      c.set_liveduration(30 + n % 600);
      c.set_livestatus(2);
      // Whole minutes, rounded down: n = 100 gives 130 seconds, shown as 2.
      c.set_livestatustext("通话时长 " + std::to_string((30 + n % 600) / 60) + "分钟");
      break;
    case proto::CONTENT_TYPE_A2UI:
      c.set_text(
          std::string("今日待办：\n") +
          R"({"version":"v0.9","createSurface":{"surfaceId":"todo","catalogId":")" +
          kA2uiBasicCatalog + R"("}})"
          R"({"version":"v0.9","updateComponents":{"surfaceId":"todo","components":[)"
          R"({"id":"root","component":"Column","children":["a","b"]},)"
          R"({"id":"a","component":"Text","text":"· 回复邮件"},)"
          R"({"id":"b","component":"Text","text":"· 提交周报"}]}})");
      break;
    default:
      c.set_text(kTexts[n % kTexts.size()]);
      break;
  }
}

// Builds one chat from oldest to newest, with sequences from 1 to count. senders must not be
// empty, since its size is a divisor; seed sets the chat's ids, times and place in the cycles.
std::vector<proto::MsgListResponseMsgItem> historyOf(const std::vector<Sender>& senders, int count,
                                                     int seed) {
  std::vector<proto::MsgListResponseMsgItem> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int n = seed * 7 + i;
    // i / 3 breaks up strict turn-taking: with two senders and seed 1, the first four messages
    // pick indexes 1, 0, 1, 1.
    const Sender& from = senders[(n * 5 + i / 3) % senders.size()];
    proto::MsgListResponseMsgItem m;
    m.set_msgid("demo-" + std::to_string(seed) + "-" + std::to_string(i + 1));
    m.set_sequence(i + 1);
    // In seconds. Each seed starts 97 gaps, or 42389 seconds, after the one before, so chats
    // overlap in time but begin in seed order.
    m.set_sendtime(kFirstSendTime + (seed * 97 + i) * kMessageGap);
    m.set_position(from.id == kDemoUserId ? "right" : "left");
    proto::Sender& s = *m.mutable_sender();
    s.set_senderid(from.id);
    s.set_sendertype(from.type);
    s.set_sendernickname(from.name);
    s.set_senderavatarurl(demoAvatarUrl(from.id, from.name));
    s.set_isvip(n % 9 == 0 ? 1 : 0);
    fillContent(m, kTypeCycle[n % kTypeCycle.size()], n);
    if (i > 0 && i % kQuoteEvery == 0 && m.contenttype() == proto::CONTENT_TYPE_TEXT) {
      // Picks a message 1 to 8 places back, already in out. With seed 1 and i = 39, n is 46 and 46
      // % 8 is 6, so index 32 is quoted. The min keeps the index from going below 0 if quotes were
      // to start earlier than the eighth message.
      const auto& quoted = out[i - 1 - (n % std::min(i, 8))];
      m.set_parentid(quoted.msgid());
      m.mutable_content()->set_parent(quoted.sender().sendernickname() + ": " +
                                      quoteTextOf(quoted));
    }
    // Holds a time, 30 seconds after sending, rather than a plain flag.
    if (i % kRecallEvery == kRecallEvery - 1) m.set_isrecall(m.sendtime() + 30);
    if (i % kEditEvery == kEditEvery - 1 && (m.contenttype() == proto::CONTENT_TYPE_TEXT ||
                                             m.contenttype() == proto::CONTENT_TYPE_MARKDOWN ||
                                             m.contenttype() == proto::CONTENT_TYPE_HTML)) {
      // Milliseconds, unlike the send time. installMessageActionsDemo looks for a nonzero value
      // here to decide which messages get edit records.
      m.set_edittime((m.sendtime() + 120) * 1000);
    }
    // Comes after the quote step because it replaces the text and must pass over replies, which
    // parentid shows.
    if (i % kInstructionEvery == kInstructionEvery - 1 && from.id == kDemoUserId &&
        m.contenttype() == proto::CONTENT_TYPE_TEXT && m.parentid().empty()) {
      m.mutable_instruction()->set_name("天气");
      m.mutable_content()->set_text("/天气 北京");
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

// Null until installMessageHistoriesDemo has run; the account keeps ownership.
MessagesStandin* demoMessageHistories() { return demoAccount(kDemoUserId).histories.get(); }

// Needs setDemoMediaBase to have run: the messages store finished media addresses, and building
// them records the avatar names which that call would clear.
void installMessageHistoriesDemo(StandinService& service) {
  auto& slot = demoAccount(kDemoUserId).histories;
  slot = std::make_unique<MessagesStandin>(service);
  MessagesStandin* histories = slot.get();
  const Sender me{kDemoUserId, kDemoUserName};
  // Goes up once per chat and is never reused, which keeps message ids unique: people take 1 to
  // 20, groups 21 to 30 and bots 31 to 36.
  int seed = 0;
  for (int u = 0; u < kUserChats; ++u) {
    const std::string id = std::to_string(100001 + u);
    histories->setHistory(id, historyOf({{id, kUserNames[u]}, me}, kUserMessages, ++seed));
  }
  for (int g = 0; g < kGroupChats; ++g) {
    std::vector<Sender> members = {me};
    for (int k = 0; k < 6; ++k) {
      // Six neighbours in the list of names, wrapping at its end: g = 6 takes 18, 19, 0, 1, 2 and
      // 3. Their ids are those of the single chats, so a person is the same account in both.
      const int u = (g * 3 + k) % kUserChats;
      members.push_back({std::to_string(100001 + u), kUserNames[u]});
    }
    histories->setHistory(std::to_string(200001 + g), historyOf(members, kGroupMessages, ++seed));
  }
  for (int b = 0; b < kBotChats; ++b) {
    const std::string id = std::to_string(300001 + b);
    const Sender bot{id, kBotNames[b], proto::SENDER_TYPE_BOT};
    histories->setHistory(id, historyOf({bot, me}, kBotMessages, ++seed));
  }
  // Last, because it walks the finished histories to attach edit records, and does nothing if
  // there are none installed.
  installMessageActionsDemo(service);
}

}  // namespace standin
