/*
 * Puts a four-entry menu list into the notifier of the bot chat and checks what the bar does with
 * it: which entries it draws, how presses alter their stored status, and what goes out when a
 * plain button is pressed. The tests press real widgets and then read the result from the
 * notifier, from the recorded event requests or from the toasts. The notifier holds the state and
 * the bar's items follow it, so a test that replaces the list lets the loop settle before it looks
 * at the bar again.
 */
#include "features/composer/menu_list.h"
#include "tests/features/composer/instructions/instruction_test_env.h"
#include "tests/support/standin_http.h"
#include "ui/dialogs/dialog_host.h"

namespace instructiontest {
namespace {

using composer::kMenuButton;
using composer::kMenuDropDown;
using composer::kMenuEventPush;
using composer::kMenuToggle;

class BotMenuBarTest : public InstructionTest {
 protected:
  void SetUp() override {
    InstructionTest::SetUp();
    // A skip in the base SetUp() only returns from that function, so without this check the lines
    // below would run on a fixture that was never finished.
    if (IsSkipped()) return;
    // The third entry's type, 4, is the one the bar leaves out. The list therefore has four
    // entries and the bar three: the drop-down is state()[3] but items()[2].
    menus()->carryOverMenuStatus({menuEntry(11, "今日天气", kMenuButton, "", kMenuEventPush),
                                  menuEntry(12, "推送提醒", kMenuToggle),
                                  menuEntry(16, "隐藏项", 4),
                                  menuEntry(13, "城市", kMenuDropDown, "北京#上海#天津")});
    uitest::settle();
  }
  std::shared_ptr<composer::MenuListNotifier> menus() {
    return container->get(composer::menuListProvider, kBot);
  }
  // An index past the end throws from at(), while an item that is no Gtk::Button gives an empty
  // text.
  std::string labelOf(std::size_t item) {
    auto* button = dynamic_cast<Gtk::Button*>(bar->items().at(item));
    return button ? button->get_label().raw() : "";
  }
  // Presses the drop-down at (x, y) of the window and chooses the option.
  void choose(double x, double y, const std::string& option) {
    bar->openDropDown(menus()->state()[3], x, y);
    uitest::settle();
    Gtk::Widget* box = composer::openMenuDropDownBox();
    // A failed ASSERT leaves only this helper; the calling test goes on to its own expectations.
    ASSERT_NE(box, nullptr);
    Gtk::Widget* button = uitest::findButton(*box, option);
    ASSERT_NE(button, nullptr) << option;
    uitest::clickMiddle(*button);
  }
  std::vector<std::string> toastTexts() { return toasts->toastTexts(); }
};

TEST_F(BotMenuBarTest, ItemsKeepTheListOrderWithoutTheUnknownType) {
  ASSERT_EQ(bar->items().size(), 3u);
  EXPECT_EQ(labelOf(0), "今日天气");
  EXPECT_EQ(labelOf(1), "推送提醒");
  EXPECT_EQ(labelOf(2), "城市");
  EXPECT_EQ(uitest::findButton(*bar, "隐藏项"), nullptr);
  EXPECT_TRUE(bar->get_visible());

  // An empty list hides the whole bar.
  menus()->carryOverMenuStatus({});
  uitest::settle();
  EXPECT_FALSE(bar->get_visible());
}

TEST_F(BotMenuBarTest, TogglesAndChoicesSetTheStatesInPlace) {
  uitest::clickMiddle(*bar->items()[1]);
  EXPECT_EQ(menus()->state()[1].status(), "1");
  EXPECT_TRUE(bar->items()[1]->get_style_context()->has_class("on"));
  uitest::clickMiddle(*bar->items()[1]);
  // Off is stored as "0", so a toggle switched back differs from one never pressed.
  EXPECT_EQ(menus()->state()[1].status(), "0");

  choose(300, 600, "北京");
  EXPECT_EQ(labelOf(2), "北京");
  // The second choice starts from an entry that already has a status, and replaces it.
  choose(300, 600, "上海");
  EXPECT_EQ(labelOf(2), "上海");
  EXPECT_EQ(composer::openMenuDropDownBox(), nullptr);
  // The status is the option's text, not its index.
  EXPECT_EQ(menus()->state()[3].status(), "上海");
  EXPECT_EQ(menus()->state()[2].name(), "隐藏项");  // the entries keep their order
}

TEST_F(BotMenuBarTest, TheOptionBoxOpensAboveThePressAndStaysInsideTheTopLeft) {
  // For three options the top edge is 600 - 96 - 20 = 484. With y = 30 the same sum gives -86,
  // which is raised to 0, as is the x of -4.
  EXPECT_EQ(composer::menuDropDownOrigin(300, 600, 3), std::make_pair(300, 600 - 96 - 20));
  EXPECT_EQ(composer::menuDropDownOrigin(-4, 30, 3), std::make_pair(0, 0));

  // Near the window's top the box opens at its top edge.
  bar->openDropDown(menus()->state()[3], 40, 30);
  uitest::settle();
  Gtk::Widget* box = composer::openMenuDropDownBox();
  ASSERT_NE(box, nullptr);
  // A failed translation stores nothing, so the -1 would remain and fail both checks below.
  int x = -1, y = -1;
  box->translate_coordinates(*box->get_toplevel(), 0, 0, x, y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 0);
  // A press beside the box closes it without a change.
  auto layers = ui::openDialogs(*bar);
  ASSERT_EQ(layers.size(), 1u);
  uitest::clickAt(*layers[0]->content(), 900, 650);
  EXPECT_EQ(composer::openMenuDropDownBox(), nullptr);
  EXPECT_EQ(menus()->state()[3].status(), "");
}

TEST_F(BotMenuBarTest, ButtonEventsSendNoStateAndShowOnlyARejection) {
  // Without a toggle that is on, the empty "value" expected below would not show that other
  // entries' states stay out of the event.
  uitest::clickMiddle(*bar->items()[1]);  // a toggle of the same bot is on
  events->answer(11, 0, "机器人暂未处理该事件");
  uitest::clickMiddle(*bar->items()[0]);
  // The toast comes from the answer, so once it is there the request has been recorded too.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  ASSERT_EQ(events->bodies().size(), 1u);
  EXPECT_EQ(events->bodies()[0],
            nlohmann::json::parse(R"({"id":11,"chatId":"b-1","chatType":3,"value":""})"));
  EXPECT_EQ(toastTexts().back(), "机器人暂未处理该事件");

  // Counting the toasts, rather than reading the last text, also catches one that repeats the same
  // message.
  const std::size_t shown = toastTexts().size();
  events->answer(11, 1, "success");
  uitest::clickMiddle(*bar->items()[0]);
  events->setHttpStatus(standin::kServerError);
  uitest::clickMiddle(*bar->items()[0]);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return events->bodies().size() == 3; }));
  // Gives a late toast its chance to appear; without this the count could be compared too early.
  testsupport::drainLoop();
  EXPECT_EQ(toastTexts().size(), shown);
}

TEST_F(BotMenuBarTest, AnotherChatClosesTheOpenDropDown) {
  bar->openDropDown(menus()->state()[3], 300, 600);
  uitest::settle();
  ASSERT_NE(composer::openMenuDropDownBox(), nullptr);
  auto row = std::make_shared<conversations::ConversationItem>();
  row->chatId = kGroup;
  row->chatType = proto::CT_GROUP;
  conversations::openConversationRow(*container, row);
  uitest::settle();
  // The options belong to the bot's entry, so the box must not outlast the change to the group.
  EXPECT_EQ(composer::openMenuDropDownBox(), nullptr);
  EXPECT_FALSE(bar->get_visible());  // the group has no menus
}

TEST_F(BotMenuBarTest, MenuBarSnapshots) {
  uitest::clickMiddle(*bar->items()[1]);
  bar->openDropDown(menus()->state()[3], 300, 600);
  uitest::settle();
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/bot_menu_bar_light",
                        ui::palette().background);
  uitest::usePalette(ui::ChatThemeMode::dark);
  // The open box was made under the light palette; it is closed here and opened again below so
  // that the picture shows one made in dark.
  composer::closeMenuDropDown();
  menus()->setMenuStatus(12, "1");  // rebuilt in dark
  bar->openDropDown(menus()->state()[3], 300, 600);
  uitest::settle();
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/bot_menu_bar_dark",
                        ui::palette().background);
  // The palette is not part of the fixture, so it is put back for the tests that run afterwards.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace instructiontest
