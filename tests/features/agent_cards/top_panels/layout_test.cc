// Where the chat pane puts the strip and the panel: above the message list when expanded,
// over its top-left edge when collapsed (side by side, 8 pixels apart), never both
// expanded; a placement that does not change builds nothing again. With snapshots.
#include "features/bots/bot_board.h"
#include "tests/features/agent_cards/top_panels/top_panels_env.h"
#include "tests/support/demo_data.h"
#include "ui/format/dates.h"

namespace toppanels {
namespace {

using standin::boardOf;
using BoardForm = bots::BotBoardView::Form;
using LlmForm = agent_cards::LlmParamsPanel::Form;

class LayoutTest : public TopPanelsTest {
 protected:
  void SetUp() override {
    TopPanelsTest::SetUp();
    if (IsSkipped()) return;
    const std::int64_t now = ui::wallClockMillis() / 1000;
    boards_->setBoards(
        kGroup,
        {boardOf("t", "天气小助手", kGroup, proto::CT_GROUP, proto::BOT_BOARD_CONTENT_TYPE_TEXT,
                 "今日值班：王芳\n发布窗口：周四 20:00–22:00", now - 300),
         boardOf("m", "代码助手", kGroup, proto::CT_GROUP, proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN,
                 "**本周迭代**\n\n- [x] 登录页改版\n- [ ] 消息搜索\n\n发布版本 `v2.3.0`", now - 5400),
         boardOf("h", "日程提醒", kGroup, proto::CT_GROUP, proto::BOT_BOARD_CONTENT_TYPE_HTML,
                 "<p><b>10:00</b> 项目周会</p><p><a href=\"https://larkbay.test/s\">查看日程</a></p>",
                 now - 10800)});
    lists_->putLlmParams(
        kGroup,
        nlohmann::json::array(
            {llmEntry("t", "天气小助手",
                      {inputParam("city", "城市", "北京"),
                       selectParam("unit", "温度单位", "摄氏度#华氏度", "摄氏度")}),
             llmEntry("h", "日程提醒", {selectParam("detail", "详细程度", "#简洁##详细#", "详细")})}));
  }

  void openGroup() {
    open(kGroup, proto::CT_GROUP, 900, 640);
    ASSERT_TRUE(waitBoards(kGroup, 3));
    ASSERT_TRUE(waitParams(kGroup, 2));
    uitest::settle();
  }

  void click(const std::string& cls) {
    auto* b = dynamic_cast<Gtk::Button*>(uitest::findByClass(*body_, cls));
    ASSERT_NE(b, nullptr) << cls;
    b->clicked();
    uitest::settle();
  }

  void snapshot(const std::string& name) {
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      uitest::usePalette(mode);
      // The rich bodies take their colours when built, as on a theme change of the app.
      boardHolder(body_->chat().chatId).set(app::BotBoardState(boardState(body_->chat().chatId)));
      uitest::settle();
      const bool dark = mode == ui::ChatThemeMode::dark;
      uitest::writeSnapshot(*body_, "top_panels/" + name + (dark ? "_dark" : "_light"),
                            dark ? 0xFF1E1E1E : 0xFFFFFFFF);
    }
    uitest::usePalette(ui::ChatThemeMode::light);
    uitest::settle();
  }

  Gtk::Allocation inWindow(Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(*window_, 0, 0, x, y);
    Gtk::Allocation a = w.get_allocation();
    a.set_x(x);
    a.set_y(y);
    return a;
  }
};

TEST_F(LayoutTest, ExpandingOneCollapsesTheOtherAndTheCollapsedFormsHangFromTheListsTop) {
  openGroup();
  // Boards expanded: the strip above the list, the panel's chip over it.
  ASSERT_NE(boardView(), nullptr);
  ASSERT_NE(llmPanel(), nullptr);
  EXPECT_EQ(boardView()->form(), BoardForm::groupPanel);
  EXPECT_FALSE(overList(*boardView()));
  EXPECT_EQ(llmPanel()->form(), LlmForm::chip);
  EXPECT_TRUE(overList(*llmPanel()));
  snapshot("strip_text");
  bots::selectBotBoard(boardHolder(kGroup), 1);
  uitest::settle();
  snapshot("strip_markdown");
  bots::selectBotBoard(boardHolder(kGroup), 2);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shows(*boardView(), "项目周会"); }));
  uitest::settle();
  snapshot("strip_html");

  // The chip expands the panel and collapses the strip to its bar.
  click("llm-param-chip");
  EXPECT_TRUE(params(kGroup).state().isOpen);
  EXPECT_FALSE(boardState(kGroup).expanded);
  EXPECT_EQ(llmPanel()->form(), LlmForm::expanded);
  EXPECT_FALSE(overList(*llmPanel()));
  EXPECT_EQ(boardView()->form(), BoardForm::bar);
  EXPECT_TRUE(overList(*boardView()));
  // The bar hangs from the list's top edge, at its left.
  Gtk::Widget* list = body_->messageList();
  ASSERT_NE(list, nullptr);
  const auto bar = inWindow(*boardView());
  const auto listBox = inWindow(*list);
  EXPECT_NEAR(bar.get_y(), listBox.get_y(), 1);
  EXPECT_NEAR(bar.get_x(), listBox.get_x(), 1);
  snapshot("panel_expanded");

  // The bar expands the strip and closes the panel.
  click("bot-board-bar");
  EXPECT_TRUE(boardState(kGroup).expanded);
  EXPECT_FALSE(params(kGroup).state().isOpen);
  EXPECT_EQ(boardView()->form(), BoardForm::groupPanel);
  EXPECT_EQ(llmPanel()->form(), LlmForm::chip);

  // Both collapsed: chip, 8 pixels, bar, in one row over the list.
  click("bot-board-collapse");
  EXPECT_TRUE(overList(*boardView()));
  EXPECT_TRUE(overList(*llmPanel()));
  const auto chip = inWindow(*llmPanel());
  const auto bar2 = inWindow(*boardView());
  EXPECT_EQ(chip.get_y(), bar2.get_y());
  EXPECT_EQ(bar2.get_x() - (chip.get_x() + chip.get_width()), 8);
  EXPECT_NEAR(chip.get_y(), inWindow(*list).get_y(), 1);
  EXPECT_NEAR(chip.get_x(), inWindow(*list).get_x(), 1);
  // Both reachable by name for assistive technologies.
  const auto names = chatpagetest::buttonNames(*body_);
  for (const char* name : {"大模型参数", "看板"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  snapshot("both_collapsed");
}

TEST_F(LayoutTest, OnlyAChangedPlacementBuildsTheViewsAgain) {
  openGroup();
  click("llm-param-chip");
  auto* panel = llmPanel();
  auto* bar = boardView();
  ASSERT_NE(panel, nullptr);
  // Values, tabs and pushes keep both views (and the field the user types in).
  params(kGroup).setLlmParamValue("t", "city", "上海");
  params(kGroup).selectLlmBot(1);
  pushBoard(boardOf("t", "天气小助手", kGroup, proto::CT_GROUP,
                    proto::BOT_BOARD_CONTENT_TYPE_TEXT, "新的值班表", 0));
  uitest::settle();
  EXPECT_EQ(llmPanel(), panel);
  EXPECT_EQ(boardView(), bar);
  EXPECT_EQ(boardView()->form(), BoardForm::bar);

  // A bar without a panel beside it stands alone at the left edge: no gap is kept.
  lists_->putLlmParams(kGroup, nlohmann::json::array());
  params(kGroup).closeLlmParamPanel();
  agent_cards::loadLlmParams(container_->get(agent_cards::llmParamsProvider, kGroup), kGroup,
                             proto::CT_GROUP)
      .detach();
  ASSERT_TRUE(waitParams(kGroup, 0));
  uitest::settle();
  EXPECT_EQ(llmPanel(), nullptr);  // hidden
  ASSERT_NE(boardView(), nullptr);
  EXPECT_NEAR(inWindow(*boardView()).get_x(), inWindow(*body_->messageList()).get_x(), 1);
  snapshot("bar_alone");
}

}  // namespace
}  // namespace toppanels

namespace toppanels {
namespace {

using DemoTopPanelsTest = TopPanelsTest;

TEST_F(DemoTopPanelsTest, TheDemoGroupShowsThreeBoardsAndTwoLlmBots) {
  standin::installDemoData(*service_);
  open("200001", proto::CT_GROUP, 900, 640);
  ASSERT_TRUE(waitBoards("200001", 3));
  ASSERT_TRUE(waitParams("200001", 2));
  uitest::settle();
  ASSERT_NE(boardView(), nullptr);
  EXPECT_NE(uitest::findButton(*boardView(), "日程提醒"), nullptr);
  std::vector<proto::BotBoardContentType> types;
  for (const auto& b : boardState("200001").boards) types.push_back(b.contenttype());
  EXPECT_EQ(types, (std::vector<proto::BotBoardContentType>{
                       proto::BOT_BOARD_CONTENT_TYPE_TEXT, proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN,
                       proto::BOT_BOARD_CONTENT_TYPE_HTML}));
  closeWindow();
  open("300004", proto::CT_BOT, 900, 640);
  ASSERT_TRUE(waitBoards("300004", 2));
  ASSERT_TRUE(waitParams("300004", 1));
}

}  // namespace
}  // namespace toppanels
