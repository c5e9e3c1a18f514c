// The chart and drawing cards of `make run`, in the agent bot chat "智能助手" (300007) after
// its other cards: a card with a line, a bar and a pie chart, one with an empty chart, and a
// canvas with an element of every kind and a colour in every form.
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_agent_report.h"
#include "tests/support/standin_messages.h"

namespace standin {

namespace {

// Builds three card texts and joins them to the end of the agent bot's stored history. It reads
// that history first, so the installer that seeds the chat has to run earlier; seeding afterwards
// would replace these cards. Sequence numbers continue from the last stored message and the send
// times lead up to now. Nothing is streamed: the cards are there when the chat is loaded.
constexpr char kChartsBot[] = "300007";
constexpr char kChartsBotName[] = "智能助手";
// In seconds. Three cards go back 60, 40 and 20 seconds, which keeps them newer than the last
// seeded card at 90. A gap of 30 or more, or more cards, would break that order.
constexpr std::int64_t kChartsMessageGap = 20;

// Joins the message that creates the surface and the one that fills it, both with the same ID. The
// components come as objects separated by commas, without brackets, and nothing is escaped. No
// data message follows, so values must be written into the components.
std::string chartsSurface(const std::string& id, const std::string& components) {
  return std::string(R"({"version":"v0.9","createSurface":{"surfaceId":")") + id +
         R"(","catalogId":")" + kA2uiBasicCatalog + R"("}})" +
         R"({"version":"v0.9","updateComponents":{"surfaceId":")" + id + R"(","components":[)" +
         components + "]}}";
}

// The pie mixes slices without a colour, with a valid one and with one that cannot be read, to
// exercise the fallback. Its values add up to 100, so each equals its percentage.
std::string chartsCardText() {
  return "本周的运营数据：\n" +
         chartsSurface(
             "demo-charts",
             R"({"id":"root","component":"Column","children":["line","bar","pie"]},)"
             R"({"id":"line","component":"LineChart","title":"本周日活（千人）","data":[{"x":"周一","y":12.5},{"x":"周二","y":14.2},{"x":"周三","y":13.1},{"x":"周四","y":17.8},{"x":"周五","y":21.4},{"x":"周六","y":25.9},{"x":"周日","y":23.0}]},)"
             R"({"id":"bar","component":"BarChart","title":"各城市新增用户","data":[{"x":"北京","y":50},{"x":"上海","y":46},{"x":"广州","y":31},{"x":"深圳","y":38},{"x":"成都","y":22}]},)"
             R"({"id":"pie","component":"PieChart","title":"访问来源","data":[{"label":"应用内","value":48},{"label":"网页","value":27},{"label":"小程序","value":15,"color":"#FF5722"},{"label":"其他","value":10,"color":"not-a-colour"}]})") +
         "\n把鼠标移到柱子上可以看到具体数值。";
}

// The data array is present but empty, which tests a chart that has a title and nothing to plot.
std::string emptyChartText() {
  return "这周还没有退款记录：\n" +
         chartsSurface("demo-empty-chart",
                       R"({"id":"root","component":"BarChart","title":"退款金额","data":[]})");
}

// The whole drawing is one root component whose elements are spread over several string pieces.
// The last piece also closes the array and the component, so a new element belongs before it and
// needs a trailing comma. Coordinates stay within the 360 by 260 canvas. Colour names come in
// mixed case, and hex colours with six or eight digits.
std::string canvasCardText() {
  return "我画了一幅示意图：\n" +
         chartsSurface(
             "demo-canvas",
             R"({"id":"root","component":"CustomPaint","width":360,"height":260,"backgroundColor":"#FFFDE7","elements":[)"
             R"({"type":"line","strokeColor":"grey","strokeWidth":1,"properties":{"x1":10,"y1":240,"x2":350,"y2":240}},)"
             R"({"type":"rect","fillColor":"#BBDEFB","strokeColor":"Blue","properties":{"x":20,"y":20,"width":110,"height":70,"borderRadius":10}},)"
             R"({"type":"rect","strokeColor":"#80E91E63","strokeWidth":3,"properties":{"x":145,"y":20,"width":70,"height":70}},)"
             R"({"type":"circle","fillColor":"RED","strokeColor":"white","strokeWidth":3,"properties":{"cx":280,"cy":55,"radius":35}},)"
             R"({"type":"oval","fillColor":"cyan","properties":{"x":20,"y":110,"width":120,"height":60}},)"
             R"({"type":"arc","fillColor":"#CCFF9800","strokeColor":"orange","properties":{"cx":200,"cy":150,"radius":45,"startAngle":-90,"sweepAngle":270,"useCenter":true}},)"
             R"({"type":"arc","strokeColor":"purple","strokeWidth":4,"properties":{"cx":200,"cy":150,"radius":55,"startAngle":0,"sweepAngle":90}},)"
             R"({"type":"polygon","fillColor":"yellow","strokeColor":"brown","properties":{"points":[{"x":270,"y":110},{"x":340,"y":170},{"x":260,"y":200}]}},)"
             R"({"type":"path","strokeColor":"green","strokeWidth":3,"properties":{"smooth":true,"points":[{"x":20,"y":230},{"x":80,"y":180},{"x":140,"y":225},{"x":200,"y":190},{"x":260,"y":230}]}},)"
             R"({"type":"path","style":"fill","fillColor":"pink","properties":{"close":true,"points":[{"x":300,"y":205},{"x":340,"y":205},{"x":320,"y":235}]}},)"
             R"({"type":"point","properties":{"pointSize":8,"pointColor":"black","points":[{"x":50,"y":205},{"x":110,"y":203},{"x":170,"y":208},{"x":230,"y":210}]}},)"
             R"({"type":"text","properties":{"text":"示意图","x":40,"y":40,"fontSize":20,"fontWeight":"bold","color":"#0D47A1"}},)"
             R"({"type":"text","properties":{"text":"细体 300","x":150,"y":40,"fontSize":12,"fontWeight":"300","color":"#ff5722"}}]})") +
         "\n图中有线条、路径、圆、矩形、椭圆、弧形、文字、点和多边形。";
}

}  // namespace

void installAgentChartsDemo(StandinService&) {
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const std::string texts[] = {chartsCardText(), emptyChartText(), canvasCardText()};
  // The age of the first card: 3 times 20 is 60 seconds. It shrinks by one gap per card, so the
  // last is 20 seconds old.
  std::int64_t age = static_cast<std::int64_t>(std::size(texts)) * kChartsMessageGap;
  // Joined to the seeded history, not appended: appended messages are kept between runs.
  std::vector<proto::MsgListResponseMsgItem> history = histories->history(kChartsBot);
  for (const std::string& text : texts) {
    // After seven seeded cards the new ones get 8, 9 and 10; an empty history starts at 1. Reading
    // the last entry works because each card is added before the next is numbered.
    const std::int64_t sequence = history.empty() ? 1 : history.back().sequence() + 1;
    proto::MsgListResponseMsgItem m =
        messageEntry("demo-agent-chart-" + std::to_string(sequence), sequence, text, kChartsBot);
    m.set_sendtime(now - age);
    age -= kChartsMessageGap;
    m.set_contenttype(proto::CONTENT_TYPE_A2UI);
    m.set_position("left");
    proto::Sender& s = *m.mutable_sender();
    s.set_sendertype(proto::SENDER_TYPE_BOT);
    s.set_sendernickname(kChartsBotName);
    s.set_senderavatarurl(demoAvatarUrl(kChartsBot, kChartsBotName));
    history.push_back(std::move(m));
  }
  // Puts the complete list back, old messages included, since leaving them out would drop them
  // from the chat.
  histories->setHistory(kChartsBot, std::move(history));
}

}  // namespace standin
