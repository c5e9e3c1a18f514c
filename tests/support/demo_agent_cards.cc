// The agent cards of `make run`: the bot chat "智能助手" (300007) holds content-type-14
// messages of every shape (plain Markdown, fenced and bare objects, markers, two surfaces,
// a surface deleted again, data-model updates), and when the client loads that chat a new
// card arrives and is streamed in pieces by the stream push, as a bot answering would.
#include <glib.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_agent_report.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// Seeds a bot chat with ready-made card messages and later plays one more answer as a live stream.
// The installer stores the history and starts a poll timer; when that sees a new request for the
// chat, startAgentStream() pushes a message with the first piece, and a second timer sends the
// rest. The timers and the stream share one state object, reached through agentState(). They run
// from the GLib main loop, so a loop has to be running. Form reports take a separate path, through
// a decorator that numbers the follow-up card and records it.
constexpr char kAgentBot[] = "300007";
constexpr char kAgentBotName[] = "智能助手";
constexpr guint kAgentPollMs = 1000;
constexpr guint kAgentPieceMs = 120;
// Counted in bytes, not characters: 24 bytes hold eight Chinese characters of three bytes each.
constexpr std::size_t kAgentPieceBytes = 24;
constexpr std::int64_t kAgentMessageGap = 90;

// The theme is a ready JSON object, spliced in as it is; an empty string leaves the key out
// altogether. Nothing is escaped, so the ID must not hold quotes or backslashes.
std::string agentCreate(const std::string& id, const std::string& theme = "") {
  return std::string(R"({"version":"v0.9","createSurface":{"surfaceId":")") + id +
         R"(","catalogId":")" + kA2uiBasicCatalog + "\"" + (theme.empty() ? "" : ",\"theme\":" + theme) +
         "}}";
}

// The list is made of JSON objects joined by commas, without the outer brackets, which are added
// here.
std::string agentComponents(const std::string& id, const std::string& list) {
  return R"({"version":"v0.9","updateComponents":{"surfaceId":")" + id + R"(","components":[)" +
         list + "]}}";
}

// The value is raw JSON, so a string must bring its own quotes while a number or an array goes in
// bare.
std::string agentData(const std::string& id, const std::string& path, const std::string& value) {
  return R"({"version":"v0.9","updateDataModel":{"surfaceId":")" + id + R"(","path":")" + path +
         R"(","value":)" + value + "}}";
}

// Gives the components and data but not the message that creates the surface; the caller puts
// agentCreate() with the same ID in front. "/title" and "/days" are absolute paths filled by the
// two data messages, while "name" and "text" have no leading slash and are read from the current
// item of "/days". The one "day" row thus serves for all three days.
std::string weatherSurface(const std::string& id, const std::string& city) {
  return agentComponents(
      id,
      R"({"id":"root","component":"Card","child":"col"},)"
      R"({"id":"col","component":"Column","children":["head","div","days"]},)"
      R"({"id":"head","component":"Row","children":["icon","title"],"align":"center"},)"
      R"({"id":"icon","component":"Icon","name":"info"},)"
      R"({"id":"title","component":"Text","text":{"path":"/title"},"variant":"h3"},)"
      R"({"id":"div","component":"Divider"},)"
      R"({"id":"days","component":"List","children":{"componentId":"day","path":"/days"}},)"
      R"({"id":"day","component":"Row","children":["dayName","dayText"]},)"
      R"({"id":"dayName","component":"Text","text":{"path":"name"},"variant":"caption"},)"
      R"({"id":"dayText","component":"Text","text":{"path":"text"}})") +
         agentData(id, "/title", "\"" + city + "三日天气\"") +
         agentData(id, "/days",
                   R"([{"name":"周一","text":"晴 12°C"},{"name":"周二","text":"多云 9°C"},)"
                   R"({"name":"周三","text":"小雨 7°C"}])");
}

// A form: fields of every kind, choices, a slider, a date and a button whose context
// collects them; the service answers the report with a follow-up card.
std::string agentFormText() {
  // The inputs are bound to paths under "/form", and the last message gives each of them a
  // starting value. The button's context reads from the same paths but leaves out the code, age
  // and note. Its check fails at first, because the name starts empty and the agreement false. A
  // field added here needs a component, a place in the "fcol" children and a starting value.
  return "请填写活动报名表：\n" + agentCreate("signup") +
         agentComponents(
             "signup",
             R"({"id":"root","component":"Card","child":"fcol"},)"
             R"({"id":"fcol","component":"Column","children":["ftitle","fname","fmail","fpwd","fage","fnote","fsize","ftopics","fbudget","fdate","fagree","fsum","fsend"]},)"
             R"({"id":"ftitle","component":"Text","text":"活动报名","variant":"h3"},)"
             R"({"id":"fname","component":"TextField","label":"姓名","value":{"path":"/form/name"},"checks":[{"condition":{"call":"required","args":{"value":{"path":"/form/name"}}},"message":"请填写姓名"}]},)"
             R"({"id":"fmail","component":"TextField","label":"邮箱","value":{"path":"/form/email"},"checks":[{"condition":{"call":"email","args":{"value":{"path":"/form/email"}}},"message":"邮箱格式不正确"}]},)"
             R"({"id":"fpwd","component":"TextField","label":"报名口令","variant":"obscured","value":{"path":"/form/code"},"validationRegexp":"^(?=.*\\d)(?=.*[a-zA-Z]).{6,}$"},)"
             R"({"id":"fage","component":"TextField","label":"年龄","variant":"number","value":{"path":"/form/age"}},)"
             R"({"id":"fnote","component":"TextField","label":"备注","variant":"longText","value":{"path":"/form/note"}},)"
             R"({"id":"fsize","component":"ChoicePicker","label":"T 恤尺码","variant":"mutuallyExclusive","options":[{"label":"S","value":"s"},{"label":"M","value":"m"},{"label":"L","value":"l"}],"value":{"path":"/form/size"}},)"
             R"({"id":"ftopics","component":"ChoicePicker","label":"感兴趣的话题","variant":"multipleSelection","displayStyle":"chips","filterable":true,"options":[{"label":"人工智能","value":"ai"},{"label":"前端","value":"web"},{"label":"数据库","value":"db"},{"label":"安全","value":"sec"}],"value":{"path":"/form/topics"}},)"
             R"({"id":"fbudget","component":"Slider","label":"预算（元）","min":0,"max":1000,"value":{"path":"/form/budget"}},)"
             R"({"id":"fdate","component":"DateTimeInput","label":"到场日期","enableDate":true,"value":{"path":"/form/date"}},)"
             R"({"id":"fagree","component":"CheckBox","label":"我同意活动条款","value":{"path":"/form/agree"}},)"
             R"({"id":"fsum","component":"Text","variant":"caption","text":{"call":"formatString","args":{"value":"预算 ${formatCurrency(value:${/form/budget}, currency:'CNY')}，已选 ${/form/topics} "}}},)"
             R"({"id":"fsend","component":"Button","variant":"primary","child":"fsendText","checks":[{"condition":{"call":"and","args":{"values":[{"call":"required","args":{"value":{"path":"/form/name"}}},{"path":"/form/agree"}]}},"message":"请填写姓名并同意条款"}],"action":{"event":{"name":"signup_submit","context":{"name":{"path":"/form/name"},"email":{"path":"/form/email"},"size":{"path":"/form/size"},"topics":{"path":"/form/topics"},"budget":{"path":"/form/budget"},"date":{"path":"/form/date"},"agree":{"path":"/form/agree"}}}}},)"
             R"({"id":"fsendText","component":"Text","text":"提交报名"})") +
         agentData("signup", "/form",
                   R"({"name":"","email":"","code":"","age":"","note":"","size":[],"topics":[],"budget":200,"date":"","agree":false})");
}

// Pictures of every variant: network and asset, a header, an avatar and a broken address.
std::string agentImagesText() {
  // Builds one image component. Without a fit the key is left out, so the client's own default
  // applies.
  auto image = [](const std::string& id, const std::string& url, const std::string& variant,
                  const std::string& fit = "") {
    return R"({"id":")" + id + R"(","component":"Image","url":")" + url + R"(","variant":")" +
           variant + "\"" + (fit.empty() ? "" : R"(,"fit":")" + fit + "\"") + "}";
  };
  // One picture takes its address from the data model instead of a literal, which is why "/pic" is
  // sent with quotes around the address; "/count" goes in as a bare number.
  return "为你找到这些图片：\n" + agentCreate("pics") +
         agentComponents(
             "pics",
             R"({"id":"root","component":"Card","child":"pcol"},)"
             R"({"id":"pcol","component":"Column","children":["phead","prow","pmed","pbound","pcap"]},)" +
                 image("phead", demoPhotoUrl(1, true), "header", "cover") + "," +
                 R"({"id":"prow","component":"Row","children":["pav","pic","psm","passet","pbad"],"align":"center"},)" +
                 image("pav", demoAvatarUrl(kAgentBot, kAgentBotName), "avatar") + "," +
                 image("pic", "assets/images/appIcon/icon_original.png", "icon") + "," +
                 image("psm", demoPhotoUrl(2, false), "smallFeature", "cover") + "," +
                 image("passet", "images/home/chat_city.png", "smallFeature", "contain") + "," +
                 image("pbad", "../secret.png", "smallFeature") + "," +
                 image("pmed", demoPhotoUrl(3, false), "mediumFeature", "cover") + "," +
                 R"({"id":"pbound","component":"Image","url":{"path":"/pic"},"variant":"largeFeature","fit":"cover"},)"
                 R"({"id":"pcap","component":"Text","variant":"caption","text":{"call":"formatString","args":{"value":"共 ${/count} 张"}}})") +
         agentData("pics", "/pic", "\"" + demoPhotoUrl(4, true) + "\"") + agentData("pics", "/count", "7");
}

// The history of the chat: one card of each shape, oldest first.
std::vector<std::string> agentHistoryTexts() {
  // The order is the order in the chat: the installer turns index 0 into sequence 1 and so on.
  // Surface IDs differ between the cards, and the text around them is part of what is shown. The
  // "tmp" surface is created, filled and deleted within one message, so just its text remains.
  return {
      "你好！我是**智能助手**，可以用卡片回答问题。\n\n- 天气\n- 待办\n- 行程",
      "这是北京的天气：\n```json\n" + agentCreate("w1") + "\n```\n" + weatherSurface("w1", "北京") +
          "\n出门记得带伞。",
      "<a2ui_message>" + agentCreate("todo", R"({"primaryColor":"#FF5722"})") + "</a2ui_message>" +
          agentComponents("todo",
                          R"({"id":"root","component":"Column","children":["h","a","b"]},)"
                          R"({"id":"h","component":"Text","text":"今日待办","variant":"h2"},)"
                          R"({"id":"a","component":"Text","text":"· 回复邮件"},)"
                          R"({"id":"b","component":"Text","text":"· 提交周报"})"),
      "两个面板：\n" + agentCreate("left") +
          agentComponents("left", R"({"id":"root","component":"Text","text":"第一个面板"})") +
          "\n\n中间的说明文字。\n\n" + agentCreate("right", R"({"backgroundColor":"#E3F2FD"})") +
          agentComponents("right", R"({"id":"root","component":"Text","text":"第二个面板"})"),
      "临时面板：" + agentCreate("tmp") +
          agentComponents("tmp", R"({"id":"root","component":"Text","text":"很快消失"})") +
          R"({"version":"v0.9","deleteSurface":{"surfaceId":"tmp"}})" + "面板已关闭，只剩文字。",
      agentImagesText(),
      agentFormText(),
  };
}

// The opening words matter to the stream: their first eight characters take exactly 24 bytes, so
// the first piece ends on a whole character. Keep a character boundary at that byte when changing
// the text.
std::string agentStreamedText() {
  return "正在为你查询上海的天气……\n\n" + agentCreate("sh") + weatherSurface("sh", "上海") +
         "\n\n以上是上海未来三天的天气，**周三**有小雨。";
}

// Shared by the seeded history, the streamed answer and the form follow-up, so they look alike
// when the chat is loaded. The content type is what marks the text as a card message.
proto::MsgListResponseMsgItem agentMessage(const std::string& msgId, std::int64_t sequence,
                                           std::int64_t sendTime, const std::string& text) {
  proto::MsgListResponseMsgItem m = messageEntry(msgId, sequence, text, kAgentBot);
  m.set_sendtime(sendTime);
  m.set_contenttype(proto::CONTENT_TYPE_A2UI);
  m.set_position("left");
  proto::Sender& s = *m.mutable_sender();
  s.set_sendertype(proto::SENDER_TYPE_BOT);
  s.set_sendernickname(kAgentBotName);
  s.set_senderavatarurl(demoAvatarUrl(kAgentBot, kAgentBotName));
  return m;
}

// State of the one stream that runs per install. The raw service pointer does not keep the service
// alive, so the timers test serviceAlive before they use it.
struct AgentStreamState {
  StandinService* service = nullptr;
  std::weak_ptr<const bool> serviceAlive;
  // The number of requests for this chat at the last poll; a higher count means the client has
  // loaded it again.
  std::size_t requestsSeen = 0;
  bool streamed = false;
  std::string msgId;
  std::string text;
  // Bytes of the text pushed so far, which is also where the next piece starts.
  std::size_t sent = 0;
  guint pollTimer = 0;
  guint pieceTimer = 0;
  std::shared_ptr<AgentReportStandin> report;
};

AgentStreamState& agentState() {
  static AgentStreamState state;
  return state;
}

gboolean agentPieceTick(gpointer) {
  AgentStreamState& s = agentState();
  // The lifetime is checked first because the service may be destroyed while the timer is pending.
  // The second test ends the timer on the tick after the last piece.
  if (s.serviceAlive.expired() || s.sent >= s.text.size()) {
    // Returning G_SOURCE_REMOVE destroys the source, so its ID is cleared to keep the next install
    // from removing it again.
    s.pieceTimer = 0;
    return G_SOURCE_REMOVE;
  }
  std::size_t n = std::min(kAgentPieceBytes, s.text.size() - s.sent);
  // Whole UTF-8 characters only.
  while (s.sent + n < s.text.size() && (static_cast<unsigned char>(s.text[s.sent + n]) & 0xC0) == 0x80) {
    // Grows the piece while the next byte is a continuation byte (10xxxxxx). If 24 bytes end after
    // the first byte of a three-byte character, the piece becomes 26 bytes.
    ++n;
  }
  s.service->pushBinary(pushes::streamFrame(s.msgId, kAgentBot, s.text.substr(s.sent, n)));
  s.sent += n;
  return G_SOURCE_CONTINUE;
}

// The card starts when the client first loads the chat: a message with its first piece,
// then the rest piece by piece.
void startAgentStream() {
  AgentStreamState& s = agentState();
  DemoAccount& account = demoAccount(kDemoUserId);
  if (!account.histories) return;
  // Set before anything is pushed; the poll checks it, so the card is streamed once per install
  // however often the chat is loaded.
  s.streamed = true;
  // Taken from the stored history, so the new message follows the seeded ones. The number also
  // goes into the message ID, which the later pieces use to name their message.
  const std::int64_t sequence = account.histories->nextSequence(kAgentBot);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  s.msgId = "demo-agent-stream-" + std::to_string(sequence);
  s.text = agentStreamedText();
  // Counts the first piece as sent, since it travels inside the message itself. This cut is not
  // moved to a character boundary as the later ones are.
  s.sent = kAgentPieceBytes;
  pushes::PushedMessage message;
  message.msgId = s.msgId;
  message.sender = {kAgentBot, proto::SENDER_TYPE_BOT, kAgentBotName,
                    demoAvatarUrl(kAgentBot, kAgentBotName)};
  message.recvId = kDemoUserId;
  // The pushed frame carries the demo user's ID as its chat, while the stored copy is filed under
  // the bot.
  message.chatId = kDemoUserId;
  message.chatType = proto::CT_BOT;
  message.text = s.text.substr(0, s.sent);
  message.contentType = proto::CONTENT_TYPE_A2UI;
  message.sequence = sequence;
  message.sendTime = now;
  // Goes out before the piece timer is started, so the client knows the message before pieces for
  // it arrive.
  s.service->pushBinary(pushes::messageFrame(message));
  // The service keeps the whole answer: a reload shows the finished card.
  recordIncomingDemoMessage(account, kAgentBot, proto::CT_BOT,
                            agentMessage(s.msgId, sequence, now, s.text), false);
  s.pieceTimer = g_timeout_add(kAgentPieceMs, &agentPieceTick, nullptr);
}

// Notices a load of the chat by counting the recorded requests once a second, so the card can
// start up to a second after the load.
gboolean agentPollTick(gpointer) {
  AgentStreamState& s = agentState();
  DemoAccount& account = demoAccount(kDemoUserId);
  if (s.serviceAlive.expired()) {
    s.pollTimer = 0;
    return G_SOURCE_REMOVE;
  }
  if (s.streamed || !account.histories) return G_SOURCE_CONTINUE;
  std::size_t requests = 0;
  // The record covers other chats too; each comparison adds 1 for this bot and 0 for the rest.
  for (const auto& r : account.histories->bySeqRequests()) requests += r.chatid() == kAgentBot;
  if (requests > s.requestsSeen) startAgentStream();
  s.requestsSeen = requests;
  // Once the stream has begun, the piece timer does the remaining work and polling ends.
  return s.streamed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

}  // namespace

// Returns the seeded cards in chat order with the streamed one last, in its finished form.
std::vector<std::string> agentDemoCardTexts() {
  auto texts = agentHistoryTexts();
  texts.push_back(agentStreamedText());
  return texts;
}

void installAgentCardsDemo(StandinService& service) {
  if (MessagesStandin* histories = demoMessageHistories()) {
    const auto texts = agentHistoryTexts();
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<proto::MsgListResponseMsgItem> history;
    // Times count back from now in steps of 90 seconds. With seven texts the first is 630 seconds
    // old and the last 90, so times and sequences rise together.
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto sequence = static_cast<std::int64_t>(i + 1);
      history.push_back(agentMessage("demo-agent-" + std::to_string(sequence), sequence,
                                     now - static_cast<std::int64_t>(texts.size() - i) *
                                               kAgentMessageGap,
                                     texts[i]));
    }
    histories->setHistory(kAgentBot, std::move(history));
  }
  AgentStreamState& s = agentState();
  if (s.pollTimer != 0) g_source_remove(s.pollTimer);
  // Must come before the state is replaced, which would lose the ID and leave the old timer
  // sending pieces from the new state.
  if (s.pieceTimer != 0) g_source_remove(s.pieceTimer);
  s = AgentStreamState{};
  s.service = &service;
  s.serviceAlive = service.lifetime();
  s.pollTimer = g_timeout_add(kAgentPollMs, &agentPollTick, nullptr);
  // A form's report is answered by a follow-up card that joins the chat's history.
  s.report = std::make_shared<AgentReportStandin>(service, kDemoUserId);
  s.report->setFollowUpDecorator([](pushes::PushedMessage& m) {
    DemoAccount& account = demoAccount(kDemoUserId);
    // Leaves reports from other senders untouched, and does nothing when there is no history to
    // join.
    if (!account.histories || m.sender.id != kAgentBot) return;
    // The number is set before the card is recorded, because the stored copy is built from the
    // same fields as the pushed one.
    m.sequence = account.histories->nextSequence(kAgentBot);
    m.sender = {kAgentBot, proto::SENDER_TYPE_BOT, kAgentBotName,
                demoAvatarUrl(kAgentBot, kAgentBotName)};
    recordIncomingDemoMessage(account, kAgentBot, proto::CT_BOT,
                              agentMessage(m.msgId, m.sequence, m.sendTime, m.text), false);
  });
}

}  // namespace standin
