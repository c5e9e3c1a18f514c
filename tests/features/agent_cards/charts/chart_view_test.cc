// The chart and drawing items in a real card: their schemas (python3-jsonschema agrees
// with our validator), the views a surface builds for them (sizes, titles, legend, the
// empty chart, the bar tooltip on hover), the canvas box and background, no repaint for
// a rebuild with equal data, and snapshots of the three charts and a canvas card.
#include "features/agent_cards/views/chart_view.h"

#include <gtest/gtest.h>
#include <gtkmm/label.h>

#include <set>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/agent_cards/a2ui/item_schema.h"
#include "features/agent_cards/agent_catalog.h"
#include "features/agent_cards/canvas_item.h"
#include "features/agent_cards/chart_items.h"
#include "features/agent_cards/chart_paint.h"
#include "features/agent_cards/views/a2ui_message_bubble.h"
#include "features/agent_cards/views/canvas_view.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/app/app_test_env.h"
#include "tests/features/agent_cards/cards/card_fixtures.h"
#include "tests/features/agent_cards/schema_oracle.h"
#include "tests/support/demo_data.h"
#include "tests/support/loop.h"
#include "tests/support/standin_messages.h"
#include "tests/ui/support/ui_test.h"

namespace {

using agent_cards::CanvasView;
using agent_cards::ChartKind;
using agent_cards::ChartView;
using nlohmann::json;
using namespace cardtest;

// Puts chart and canvas components into agent cards and examines the widgets that result. showCard
// adds a message to the chat's list, builds a bubble for it and lays it out in a test window;
// viewsIn then collects the chart or canvas views in the order of the widget walk. The component
// strings below serve twice, spliced into surface messages and parsed alone as schema samples.
// Painting happens at a later frame, so tests wait on the views' paint counters instead of
// assuming that a picture exists. The tests are skipped where there is no display.
constexpr char kChartChat[] = "b-charts";

// Wraps component objects in one updateComponents message for the surface. The list is spliced in
// as it stands, so the caller supplies valid JSON objects with commas between them.
std::string components(const std::string& surface, const std::string& list) {
  return R"({"version":"v0.9","updateComponents":{"surfaceId":")" + surface +
         R"(","components":[)" + list + "]}}";
}

// Must stay one complete JSON object, since it is both spliced into a children list and parsed on
// its own.
const char kLine[] =
    R"({"id":"line","component":"LineChart","title":"本周访问量","data":[{"x":"周一","y":120},{"x":"周二","y":200},{"x":"周三","y":150},{"x":"周四","y":320},{"x":"周五","y":280}]})";
const char kBar[] =
    R"({"id":"bar","component":"BarChart","title":"各城市销量","data":[{"x":"北京","y":50},{"x":"上海","y":42},{"x":"广州","y":31}]})";
// Only the third slice names a colour; the other two leave it out, so both ways of choosing one
// are used.
const char kPie[] =
    R"({"id":"pie","component":"PieChart","title":"渠道占比","data":[{"label":"应用","value":1},{"label":"网页","value":1},{"label":"小程序","value":2,"color":"#FF5722"}]})";
const char kEmpty[] = R"({"id":"none","component":"LineChart","title":"空","data":[]})";
// The adjacent literals join into one JSON object. The tests depend on its geometry and order: the
// circle is elements[1], its centre (170, 50) is sampled for the fill, and (2, 150) must stay
// clear of every element to show the background.
const char kCanvas[] =
    R"({"id":"paint","component":"CustomPaint","width":240,"height":160,"backgroundColor":"#FFF3E0","elements":[)"
    R"({"type":"rect","fillColor":"#90CAF9","strokeColor":"blue","properties":{"x":10,"y":10,"width":100,"height":60,"borderRadius":8}},)"
    R"({"type":"circle","fillColor":"red","properties":{"cx":170,"cy":50,"radius":35}},)"
    R"({"type":"arc","fillColor":"#80FF9800","properties":{"cx":60,"cy":120,"radius":30,"sweepAngle":270,"useCenter":true}},)"
    R"({"type":"path","strokeColor":"purple","strokeWidth":3,"properties":{"smooth":true,"points":[{"x":110,"y":150},{"x":150,"y":90},{"x":230,"y":150}]}},)"
    R"({"type":"point","properties":{"pointSize":8,"pointColor":"green","points":[{"x":120,"y":100},{"x":135,"y":110}]}},)"
    R"({"type":"text","properties":{"text":"画布","x":150,"y":120,"fontSize":18,"fontWeight":"bold","color":"brown"}}]})";

// Gives each test its own container and window on top of the app environment, with the chat row
// already set as the current chat.
class ChartViewTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once, so nothing below is created on a machine without a
    // display.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    AppTest::SetUp();
    container_ = std::make_unique<core::Container>();
    window_ = std::make_unique<uitest::TestWindow>(560, 900);
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = kChartChat;
    row->chatType = proto::CT_BOT;
    // Makes the row current before any bubble is built, so that cards find their chat in place.
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  void TearDown() override {
    // gtest calls TearDown after a skipped SetUp as well, so the same test guards against tearing
    // down what was not set up.
    if (!testsupport::haveDisplay()) return;
    // The order matters: the bubbles in the window hold a reference to the container, so the
    // window goes first, then the loop runs off callbacks still pending, and then the container
    // can go.
    window_.reset();
    testsupport::drainLoop();
    container_.reset();
    // Tests may leave the dark palette applied, and the palette outlives the fixture, so it is put
    // back for the next test.
    ui::applyPalette(ui::ChatThemeMode::light);
    AppTest::TearDown();
  }

  chat::MessageListNotifier& list() {
    return *container_->get(chat::messageListProvider, kChartChat);
  }

  // Adds the message to the list and shows a bubble built from the same message, so later stream
  // chunks for msgId concern the card on screen. The bubble is a managed widget: callers use the
  // pointer but must not delete it.
  agent_cards::A2uiMessageBubble* showCard(const std::string& msgId, const std::string& text) {
    core::MessageItem m;
    m.msgId = msgId;
    m.contentType = proto::CONTENT_TYPE_A2UI;
    m.position = "left";
    // One past the last sequence places each new card after the earlier ones in the chat.
    m.sequence = list().lastSequence() + 1;
    m.content.set_text(text);
    list().addMessage(m);
    auto* bubble = Gtk::make_managed<agent_cards::A2uiMessageBubble>(*container_, m);
    window_->setContent(*bubble);
    // Pending loop work runs before the layout settles, since callers read allocated sizes
    // straight after this returns.
    testsupport::drainLoop();
    uitest::settle();
    return bubble;
  }

  // Uses findWidget as a plain visitor: the predicate records matches but returns false, so the
  // walk does not stop at the first one.
  template <class View>
  static std::vector<View*> viewsIn(Gtk::Widget& root) {
    std::vector<View*> out;
    uitest::findWidget(root, [&](Gtk::Widget& w) {
      if (auto* v = dynamic_cast<View*>(&w)) out.push_back(v);
      return false;
    });
    return out;
  }

  // Declared before window_ and therefore destroyed after it, which keeps the container alive for
  // the widgets even without TearDown.
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<uitest::TestWindow> window_;
};

// No sample is marked valid or invalid here. Each one goes to python3-jsonschema and to
// schemaAccepts, and the test demands the same answer from both, so a new sample needs no expected
// result.
TEST_F(ChartViewTest, SchemasAgreeWithJsonSchema) {
  struct ItemCase {
    a2ui::CatalogItem item;
    const char* description;
    std::vector<json> values;
  };
  auto p = [](const char* text) { return json::parse(text); };
  // The samples mix complete components with near misses: a missing data or y, a number where x is
  // text, a path binding in place of the array, an unknown element type, a text as width.
  const std::vector<ItemCase> items = {
      {agent_cards::lineChartItem(),
       "折线图组件，用于展示数据趋势",
       {p(kLine), p(R"({"id":"l","component":"LineChart"})"),
        p(R"({"id":"l","component":"LineChart","data":[{"x":"a"}]})"),
        p(R"({"id":"l","component":"LineChart","data":[{"x":1,"y":2}]})"),
        p(R"({"id":"l","component":"LineChart","data":{"path":"/d"}})")}},
      {agent_cards::barChartItem(),
       "柱状图组件，用于展示数据对比",
       {p(kBar), p(R"({"id":"b","component":"BarChart","title":5,"data":[]})")}},
      {agent_cards::pieChartItem(),
       "饼图组件，用于展示数据占比",
       {p(kPie),
        p(R"({"id":"p","component":"PieChart","data":[{"label":"a","value":1,"color":3}]})"),
        p(R"({"id":"p","component":"PieChart","data":[{"label":"a"}]})")}},
      {agent_cards::customPaintItem(),
       "自定义绘制组件，支持线条、形状、文字、点等多种绘制类型",
       {p(kCanvas), p(R"({"id":"c","component":"CustomPaint"})"),
        p(R"({"id":"c","component":"CustomPaint","elements":[{"strokeColor":"red"}]})"),
        p(R"({"id":"c","component":"CustomPaint","elements":[{"type":"triangle"}]})"),
        p(R"({"id":"c","component":"CustomPaint","elements":[{"type":"rect","style":"dotted"}]})"),
        p(R"({"id":"c","component":"CustomPaint","width":"300"})"),
        p(R"({"id":"c","component":"CustomPaint","elements":[{"type":"path","properties":{"points":[{"x":"1"}]}}]})")}},
  };
  for (const ItemCase& c : items) {
    SCOPED_TRACE(c.item.name);
    const auto& s = c.item.dataSchema;
    std::vector<std::string> keys;
    for (const auto& [k, v] : s.items()) keys.push_back(k);
    // The keys are compared in order, and this order is not alphabetical, so the schema must be
    // held in a JSON type that keeps insertion order.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "description", "properties", "required"}));
    EXPECT_EQ(s["description"], c.description);
    EXPECT_FALSE(c.item.flexible);
    // All samples of an item go over in one call, and the verdicts come back by position.
    const SchemaVerdict verdict = jsonSchemaVerdict(s, c.values);
    EXPECT_TRUE(verdict.schemaValid);
    // Stops before the loop, which indexes both lists with the same i.
    ASSERT_EQ(verdict.valid.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      std::string why;
      EXPECT_EQ(a2ui::schemaAccepts(s, c.values[i], &why), verdict.valid[i])
          << c.values[i].dump() << " " << why;
    }
  }
  // Kept in a named variable because element below is a reference into it.
  const a2ui::CatalogItem paintItem = agent_cards::customPaintItem();
  const auto& element = paintItem.dataSchema["properties"]["elements"]["items"];
  EXPECT_EQ(element["required"].dump(), R"(["type"])");
  // The first and third "properties" are the schema keyword; the second is the element's own field
  // of that name.
  EXPECT_EQ(element["properties"]["properties"]["properties"]["points"]["items"]["properties"]["y"]
                   ["description"],
            "Y坐标");
  EXPECT_EQ(agent_cards::pieChartItem()
                .dataSchema["properties"]["data"]["items"]["properties"]["color"]["description"],
            "颜色（十六进制，如 #FF5722）");
  std::vector<std::string> names;
  for (const auto& item : agent_cards::appCatalogItems()) names.push_back(item.name);
  // Compared as a sequence, so adding or moving an app item means updating this list.
  EXPECT_EQ(names, (std::vector<std::string>{"LineChart", "BarChart", "PieChart", "CustomPaint",
                                             "Image"}));
}

TEST_F(ChartViewTest, ChartsInACardDrawTheirParts) {
  auto* bubble = showCard(
      "c1",
      createSurface("s") +
          components(
              "s",
              std::string(
                  R"({"id":"root","component":"Column","children":["line","bar","pie","none"]},)") +
                  kLine + "," + kBar + "," + kPie + "," + kEmpty));
  // Follows the root's children, line, bar, pie, none, which is why the views can be taken by
  // index below.
  auto charts = viewsIn<ChartView>(*bubble);
  ASSERT_EQ(charts.size(), 4u);
  ChartView& line = *charts[0];
  ChartView& bar = *charts[1];
  ChartView& pie = *charts[2];
  ChartView& empty = *charts[3];
  EXPECT_EQ(line.get_allocated_height(), 300);
  EXPECT_EQ(bar.get_allocated_height(), 300);
  EXPECT_EQ(pie.get_allocated_height(), 350);
  ASSERT_NE(line.titleLabel(), nullptr);
  EXPECT_EQ(line.titleLabel()->get_text(), "本周访问量");
  // Drawn at the next frame, which a loaded machine may bring late.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return line.paints() > 0;
  }));
  ASSERT_NE(line.chartArea(), nullptr);
  EXPECT_EQ(line.chartArea()->get_accessible()->get_name(), "折线图：本周访问量");
  // The legend: one row per slice, its text and value.
  std::vector<std::string> legend;
  // Collects every label in every row, so a stray extra label in the legend would fail the
  // comparison too.
  for (Gtk::Widget* row : pie.legendRows()) {
    uitest::findWidget(*row, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w)) legend.push_back(l->get_text());
      return false;
    });
  }
  EXPECT_EQ(legend, (std::vector<std::string>{"应用: 1.0", "网页: 1.0", "小程序: 2.0"}));
  // No data: the text alone, no title and no chart.
  ASSERT_NE(empty.emptyLabel(), nullptr);
  EXPECT_EQ(empty.emptyLabel()->get_text(), "暂无数据");
  EXPECT_EQ(empty.titleLabel(), nullptr);
  EXPECT_EQ(empty.chartArea(), nullptr);

  // The bar under the pointer shows its tooltip; leaving takes it away.
  Gtk::DrawingArea& area = *bar.chartArea();
  const int w = area.get_allocated_width(), h = area.get_allocated_height();
  int hit = -1;
  double hitX = 0;
  // Looks for the first bar by asking the view's own hit function about each column from the left,
  // rather than fixing a pixel that depends on the width. The row is half way up: the first bar's
  // 50 reaches about 91% of the axis top, 55. If no column hits, the assertion after the loop
  // fails.
  for (int x = 0; x < w && hit != 0; ++x) {
    hit = agent_cards::barChartHit(
        w, h, agent_cards::barChartLayout(agent_cards::parseChartPoints(json::parse(kBar)["data"])),
        x, h / 2.0);
    hitX = x;
  }
  ASSERT_EQ(hit, 0);
  // Read before the hover, so that the wait below sees a painting caused by it and not an earlier
  // one.
  const int paintsBefore = bar.paints();
  bar.hoverAt(hitX, h / 2.0);
  EXPECT_EQ(bar.hoveredBar(), 0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return bar.paints() > paintsBefore;
  }));
  // A position outside the area stands for the pointer having left, and -1 means that no bar is
  // hovered.
  bar.hoverAt(-1, -1);
  EXPECT_EQ(bar.hoveredBar(), -1);
}

TEST_F(ChartViewTest, CanvasBoxAndRepaintTest) {
  auto* bubble = showCard(
      "c2",
      createSurface("s") +
          components(
              "s",
              std::string(
                  R"({"id":"root","component":"Column","children":["paint","bare","t"]},)") +
                  kCanvas +
                  R"(,{"id":"bare","component":"CustomPaint"},{"id":"t","component":"Text","text":"一"})"));
  auto canvases = viewsIn<CanvasView>(*bubble);
  ASSERT_EQ(canvases.size(), 2u);
  CanvasView& paint = *canvases[0];
  CanvasView& bare = *canvases[1];
  // The box takes its size from the component, 240 by 160; the bare one names no size and gets 300
  // by 300.
  EXPECT_EQ(paint.surface().get_allocated_width(), 240);
  EXPECT_EQ(paint.surface().get_allocated_height(), 160);
  EXPECT_EQ(bare.surface().get_allocated_width(), 300);
  EXPECT_EQ(bare.surface().get_allocated_height(), 300);
  // The last argument is the colour beneath the widget, so getting it back means nothing was
  // painted at that point. Here x = 250 lies in the view but past the 240 wide box.
  EXPECT_EQ(uitest::pixelAt(paint, 250, 150, 0xFF123456), 0xFF123456u);  // beside the box
  EXPECT_EQ(uitest::pixelAt(paint, 2, 150, 0xFF123456), 0xFFFFF3E0u);    // the background
  EXPECT_EQ(uitest::pixelAt(bare, 150, 20, 0xFF123456), 0xFF123456u);    // none
  EXPECT_EQ(uitest::pixelAt(paint, 170, 50, 0xFF123456), 0xFFF44336u);   // the circle's fill
  ASSERT_GT(paint.paints(), 0);

  // Another component changes: the canvas keeps its painter and is not painted again.
  const int paints = paint.paints();
  const int asked = paint.repaintsAsked();
  // The chunk changes the Text component alone, so the surface is rebuilt with equal canvas data.
  list().applyStreamChunk("c2", components("s", R"({"id":"t","component":"Text","text":"二"})"));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(paint.repaintsAsked(), asked);
  // Equal properties given again make no repaint either; changed ones do.
  paint.setProperties(json::parse(kCanvas));
  EXPECT_EQ(paint.repaintsAsked(), asked);
  uitest::settle();
  EXPECT_EQ(paint.paints(), paints);
  json moved = json::parse(kCanvas);
  // Index 1 is the circle, which moves from x = 170 to x = 60.
  moved["elements"][1]["properties"]["cx"] = 60;
  paint.setProperties(moved);
  // The request is counted within setProperties; the painting follows at a frame and is waited for
  // below.
  EXPECT_EQ(paint.repaintsAsked(), asked + 1);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return paint.paints() > paints;
  }));

  // Sides out of range: clamped, and 0 or less is an empty box.
  paint.setProperties(json{{"width", -5}, {"height", 1e9}});
  uitest::settle();
  EXPECT_LE(paint.surface().get_allocated_width(), 1);
  // The requested height is read because an allocation would also depend on the window around it.
  int minW = 0, natW = 0, minH = 0, natH = 0;
  paint.surface().get_preferred_width(minW, natW);
  paint.surface().get_preferred_height(minH, natH);
  EXPECT_LE(minW, 1);  // GTK keeps one pixel of an empty widget
  EXPECT_EQ(minH, 4096);

  // Many elements are painted once; later frames show the same picture.
  json many = json::array();
  // Thirty circles fall on each of ten centres, x = 20 to 200 in steps of 20. With radius 6 the
  // first covers 14 to 26 and the next starts at 34, so x = 30 is a gap.
  for (int i = 0; i < 300; ++i) {
    many.push_back({{"type", "circle"},
                    {"fillColor", "red"},
                    {"properties", {{"cx", 20 + i % 10 * 20}, {"cy", 30}, {"radius", 6}}}});
  }
  CanvasView* big =
      agent_cards::buildCanvasView({{"width", 240}, {"height", 60}, {"elements", many}});
  window_->setContent(*big);
  big->show();
  uitest::settle();
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return big->paints() == 1;
  }));
  // Forces another frame without a change of data. The pixels must still be right while paints()
  // stays at 1.
  big->surface().queue_draw();
  uitest::settle();
  EXPECT_EQ(uitest::pixelAt(*big, 20, 30, 0xFF123456), 0xFFF44336u);
  EXPECT_EQ(uitest::pixelAt(*big, 30, 30, 0xFF123456), 0xFF123456u);
  EXPECT_EQ(big->paints(), 1);
}

// The demo's chart and drawing cards pass their schemas and draw what they say.
TEST_F(ChartViewTest, DemoCardsDraw) {
  standin::installDemoData(*service_);
  std::vector<std::string> texts;
  // Picks the cards by the start of their message id: rfind with position 0 matches a prefix
  // alone.
  for (const auto& m : standin::demoMessageHistories()->history("300007")) {
    if (m.msgid().rfind("demo-agent-chart-", 0) == 0) texts.push_back(m.content().text());
  }
  ASSERT_EQ(texts.size(), 3u);
  std::vector<ChartKind> kinds;
  int empty = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each card gets its own message id, so the three do not merge into one message in the list.
    auto* bubble = showCard("demo" + std::to_string(i), texts[i]);
    for (ChartView* chart : viewsIn<ChartView>(*bubble)) {
      kinds.push_back(chart->kind());
      // The comparison adds 1 for a chart that shows its empty text and 0 otherwise.
      empty += chart->emptyLabel() != nullptr;
    }
    for (CanvasView* canvas : viewsIn<CanvasView>(*bubble)) {
      // A set counts repeated types once, so nine means nine different kinds of drawing, not nine
      // elements.
      std::set<agent_cards::DrawType> drawn;
      for (const auto& e : canvas->painter().spec().elements) drawn.insert(e.type);
      EXPECT_EQ(drawn.size(), 9u);
      // Drawn at the next frame, which a loaded machine may bring late.
      EXPECT_TRUE(testsupport::runLoopUntil([&] {
        uitest::settle();
        return canvas->paints() > 0;
      }));
      uitest::writeSnapshot(*bubble, "agent_cards/demo_canvas", 0xFFF3F4F6);
    }
  }
  // Kinds gather across all three cards in their order, so a demo card that is moved or changed
  // shows up here.
  EXPECT_EQ(kinds, (std::vector<ChartKind>{ChartKind::line, ChartKind::bar, ChartKind::pie,
                                           ChartKind::bar}));
  EXPECT_EQ(empty, 1);
}

TEST_F(ChartViewTest, Snapshots) {
  // One message carries two surfaces with plain text around them. Both use the id "root", which
  // works because ids belong to their surface.
  const std::string text =
      "本周数据汇总：\n" + createSurface("charts") +
      components(
          "charts",
          std::string(R"({"id":"root","component":"Column","children":["line","bar","pie"]},)") +
              kLine + "," + kBar + "," + kPie) +
      "\n\n再看一幅画：\n" + createSurface("art") +
      components("art", std::string(R"({"id":"root","component":"Column","children":["paint"]},)") +
                            kCanvas);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Applied before the card is built, so the widgets are created under the palette they are
    // drawn with.
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    auto* bubble = showCard(dark ? "dark" : "light", text);
    EXPECT_EQ(viewsIn<ChartView>(*bubble).size(), 3u);
    EXPECT_EQ(viewsIn<CanvasView>(*bubble).size(), 1u);
    uitest::writeSnapshot(*bubble, dark ? "agent_cards/charts_dark" : "agent_cards/charts_light",
                          dark ? 0xFF111827 : 0xFFF3F4F6);
  }
}

}  // namespace
