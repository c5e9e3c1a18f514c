#include <algorithm>

#include "core/bus/event_bus.h"
#include "core/bus/instruction_click_event.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/views/form_instruction_dialog.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/composer/instructions/instruction_test_env.h"
#include "ui/dialogs/dialog_host.h"

namespace instructiontest {
namespace {

std::vector<std::string> labelsOf(const composer::InstructionPopup& popup) {
  std::vector<std::string> out;
  for (int i = 0; i < popup.rowCount(); ++i) out.push_back(popup.rowLabel(i));
  return out;
}

class InstructionPopupTest : public InstructionTest {
 protected:
  // The request of the newest send.
  const proto::MsgSendRequest& lastSend() { return send->requests().back(); }

  // Opens another chat as a tap on its row in the conversation list does.
  void openFromList(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    conversations::openConversationRow(*container, row);
    loadLists(chatId, type);
    uitest::settle();
  }
};

TEST_F(InstructionPopupTest, TypedTextFiltersTheRowsAndEnterSendsWhatIsNoInstruction) {
  struct Case {
    const char* typed;
    std::vector<std::string> rows;
  } cases[] = {
      {"/", {"/help", "/hello", "/ping", "/weather", "/form"}},
      {"/he", {"/help", "/hello"}},
      {"/w", {"/weather"}},
      {"/W", {}},         // case-sensitive
      {"/help now", {}},  // name and argument are not split
  };
  for (const auto& c : cases) {
    resetField();
    type(c.typed);
    EXPECT_EQ(labelsOf(*popup), c.rows) << c.typed;
    EXPECT_EQ(popup->get_visible(), !c.rows.empty()) << c.typed;
  }
  // With no rows Enter sends the text as an ordinary message.
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(1));
  EXPECT_EQ(lastSend().content().text(), "/help now");
  EXPECT_EQ(lastSend().instructionid(), 0);

  // A one-to-one chat has no instructions: "/" offers nothing and goes out as text.
  openChat(kPeer, proto::CT_P2P);
  uitest::settle();
  field->textView()->grab_focus();
  type("/");
  EXPECT_FALSE(popup->get_visible());
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(2));
  EXPECT_EQ(lastSend().content().text(), "/");
  EXPECT_EQ(lastSend().instructionid(), 0);
}

TEST_F(InstructionPopupTest, GroupRowsNameTheirBot) {
  openChat(kGroup, proto::CT_GROUP);
  uitest::settle();
  field->textView()->grab_focus();
  type("/");
  EXPECT_EQ(labelsOf(*popup),
            (std::vector<std::string>{"/weather #WeatherBot", "/explain #CodeBot"}));
  EXPECT_NE(uitest::findLabel(*popup, "解释代码"), nullptr);
}

TEST_F(InstructionPopupTest, DirectSendByEnterOrClickSendsOneSlashNameAndClearsAll) {
  for (const bool byClick : {false, true}) {
    SCOPED_TRACE(byClick ? "click" : "Enter");
    resetField();
    quote(kBot, "quoted-1");
    type("/pi");
    ASSERT_EQ(labelsOf(*popup), std::vector<std::string>{"/ping"});
    const std::size_t before = send->requests().size();
    if (byClick) {
      clickRow(0);
    } else {
      press(GDK_KEY_Return);
    }
    uitest::settle();
    ASSERT_TRUE(waitSends(before + 1));
    testsupport::drainLoop();
    EXPECT_EQ(send->requests().size(), before + 1);
    EXPECT_EQ(lastSend().content().text(), "/ping");
    EXPECT_EQ(lastSend().instructionid(), 3);
    EXPECT_EQ(lastSend().parentid(), "quoted-1");
    EXPECT_EQ(controllerOf().text(), "");
    EXPECT_EQ(chosen().id(), 0);
    EXPECT_FALSE(container->get(composer::quotedMessageProvider, kBot)->state().present());
    EXPECT_FALSE(popup->get_visible());
  }
}

TEST_F(InstructionPopupTest, AShrinkingListHighlightsItsFirstRowAndEnterChoosesIt) {
  type("/");
  press(GDK_KEY_Up);  // wraps to the last row
  EXPECT_EQ(highlighted(), 4);
  EXPECT_EQ(popup->highlightedRow(), 4);
  type("h");  // two rows left under an index of 4
  ASSERT_EQ(popup->rowCount(), 2);
  EXPECT_EQ(highlighted(), 0);
  EXPECT_EQ(popup->highlightedRow(), 0);
  press(GDK_KEY_Down);
  EXPECT_EQ(popup->highlightedRow(), 1);
  press(GDK_KEY_Return);
  EXPECT_EQ(chosen().name(), "hello");

  // Shrinking again after Enter's choice: a single row is still highlighted and chosen.
  resetField();
  type("/");
  press(GDK_KEY_Up);
  type("w");
  EXPECT_EQ(popup->highlightedRow(), 0);
  press(GDK_KEY_Return);
  EXPECT_EQ(chosen().name(), "weather");
}

TEST_F(InstructionPopupTest, OrdinaryInstructionStaysChosenInTheBarUntilSentOrClosed) {
  type("/");
  clickRow(3);  // weather, default text 北京, whatever is highlighted
  uitest::settle();
  EXPECT_EQ(chosen().name(), "weather");
  EXPECT_EQ(controllerOf().text(), "北京");
  EXPECT_EQ(controllerOf().selection().start(), 2);
  EXPECT_TRUE(popup->barShown());
  EXPECT_NE(uitest::findLabel(*popup, "查天气"), nullptr);

  // While chosen, "/x" opens no list and goes out with the instruction.
  controllerOf().clear();
  type("/x");
  EXPECT_TRUE(popup->barShown());
  EXPECT_EQ(popup->rowCount(), 0);
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(1));
  EXPECT_EQ(lastSend().content().text(), "/x");
  EXPECT_EQ(lastSend().instructionid(), 4);
  EXPECT_FALSE(popup->get_visible());

  // Without a default text the field empties; the close button ends the choice.
  type("/he");
  press(GDK_KEY_Return);  // help
  EXPECT_EQ(chosen().name(), "help");
  EXPECT_EQ(controllerOf().text(), "");
  ASSERT_TRUE(popup->barShown());
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/instruction_bar_light",
                        ui::palette().background);
  uitest::usePalette(ui::ChatThemeMode::dark);
  container->get(composer::instructionCandidatesProvider)->setState({});  // rebuilt in dark
  uitest::settle();
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/instruction_bar_dark",
                        ui::palette().background);
  uitest::usePalette(ui::ChatThemeMode::light);
  uitest::clickMiddle(*popup->closeButton());
  EXPECT_EQ(chosen().id(), 0);
  EXPECT_FALSE(popup->get_visible());
}

TEST_F(InstructionPopupTest, EnterInAnEmptyFieldSendsNothingButClearsChoiceAndQuote) {
  quote(kBot, "quoted-2");
  container->get(composer::selectedInstructionProvider)->set(instruction(1, "help", 1));
  press(GDK_KEY_Return);
  testsupport::drainLoop();
  EXPECT_TRUE(send->requests().empty());
  EXPECT_EQ(chosen().id(), 0);
  EXPECT_FALSE(container->get(composer::quotedMessageProvider, kBot)->state().present());
}

TEST_F(InstructionPopupTest, AnotherChatFromTheListDropsTheChosenInstruction) {
  type("/we");
  press(GDK_KEY_Return);
  ASSERT_EQ(chosen().name(), "weather");
  ASSERT_TRUE(popup->barShown());
  openFromList(kGroup, proto::CT_GROUP);
  EXPECT_EQ(chosen().id(), 0);
  EXPECT_FALSE(popup->get_visible());
  // Back in the bot chat, Enter on its text sends it without the instruction.
  openFromList(kBot, proto::CT_BOT);
  field->textView()->grab_focus();
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(1));
  EXPECT_EQ(lastSend().content().text(), "北京");
  EXPECT_EQ(lastSend().instructionid(), 0);
}

TEST_F(InstructionPopupTest, SentBodyCarriesInstructionMentionsAndMenuStates) {
  container->get(composer::menuListProvider, kBot)
      ->carryOverMenuStatus({menuEntry(7, "提醒", composer::kMenuToggle)});
  uitest::settle();
  ASSERT_EQ(bar->items().size(), 1u);
  uitest::clickMiddle(*bar->items()[0]);
  uitest::clickMiddle(*bar->items()[0]);  // on, then off again: "0", not ""
  type("/we");
  press(GDK_KEY_Return);
  controllerOf().clear();
  type("ask ");
  controllerOf().insertMention("@Tom (work)", "7");
  uitest::settle();
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(1));
  const auto& sent = lastSend();
  EXPECT_EQ(sent.instructionid(), 4);
  EXPECT_EQ(sent.content().text(), "ask @Tom (work) ");
  ASSERT_EQ(sent.content().at_size(), 1);
  EXPECT_EQ(sent.content().at(0), "7");
  EXPECT_EQ(sent.content().menu(), R"({"b-1-m7":"0"})");
}

TEST_F(InstructionPopupTest, InstructionLinksChooseWithForceAndLeaveTheCandidates) {
  type("/he");
  ASSERT_EQ(popup->rowCount(), 2);
  core::fireEvent(
      core::InstructionClickEvent{.instruction = instruction(4, "weather", 1, "", "上海")});
  testsupport::drainLoop();
  EXPECT_EQ(chosen().name(), "weather");
  EXPECT_EQ(controllerOf().text(), "上海");
  EXPECT_EQ(container->get(composer::instructionCandidatesProvider)->state().size(), 2u);

  // A direct-send link with an empty field still sends the slash and the name.
  resetField();
  core::fireEvent(core::InstructionClickEvent{.instruction = instruction(3, "ping", 2)});
  testsupport::drainLoop();
  ASSERT_TRUE(waitSends(1));
  EXPECT_EQ(lastSend().content().text(), "/ping");
  EXPECT_EQ(lastSend().instructionid(), 3);
  EXPECT_TRUE(testEvents.empty());  // links post no test event
}

TEST_F(InstructionPopupTest, OnlyClickedDirectSendsAndClickedFormsPostTheTestEvent) {
  // Enter on the direct send: none.
  type("/pi");
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitSends(1));
  EXPECT_TRUE(testEvents.empty());

  // A click on it: once, with the quote as parent.
  quote(kBot, "quoted-3");
  type("/pi");
  clickRow(0);
  ASSERT_TRUE(waitSends(2));
  ASSERT_EQ(testEvents.size(), 1u);
  EXPECT_EQ(testEvents[0].parentId, "quoted-3");
  EXPECT_EQ(testEvents[0].chatId, kBot);
  EXPECT_EQ(testEvents[0].kind, "text");
  EXPECT_EQ(testEvents[0].text, "/ping");
  EXPECT_EQ(testEvents[0].instructionId, 3);

  // A click on the form, then 发 送: once more, with the form JSON.
  type("/fo");
  ASSERT_EQ(labelsOf(*popup), std::vector<std::string>{"/form"}) << controllerOf().text();
  clickRow(0);
  EXPECT_EQ(chosen().id(), 5);
  auto dialogs = ui::openDialogs(*popup);
  ASSERT_EQ(dialogs.size(), 1u);
  Gtk::Widget* sendButton = uitest::findButton(*dialogs[0]->content(), composer::kFormSendText);
  ASSERT_NE(sendButton, nullptr);
  uitest::clickMiddle(*sendButton);
  ASSERT_TRUE(waitSends(3));
  ASSERT_EQ(testEvents.size(), 2u);
  const std::string form = lastSend().content().formjson();
  EXPECT_EQ(lastSend().contenttype(), proto::CONTENT_TYPE_FORM);
  EXPECT_EQ(testEvents[1].parentId, "");
  EXPECT_EQ(testEvents[1].kind, "form");
  EXPECT_EQ(testEvents[1].text, form);
  EXPECT_EQ(testEvents[1].instructionId, 5);
  EXPECT_EQ(controllerOf().text(), "");

  // The form chosen with Enter and sent: none.
  type("/fo");
  press(GDK_KEY_Return);
  dialogs = ui::openDialogs(*popup);
  ASSERT_EQ(dialogs.size(), 1u);
  uitest::clickMiddle(*uitest::findButton(*dialogs[0]->content(), composer::kFormSendText));
  ASSERT_TRUE(waitSends(4));
  EXPECT_EQ(testEvents.size(), 2u);
}

TEST_F(InstructionPopupTest, PopupSnapshots) {
  openChat(kGroup, proto::CT_GROUP);
  uitest::settle();
  field->textView()->grab_focus();
  type("/");
  press(GDK_KEY_Down);
  ASSERT_EQ(popup->highlightedRow(), 1);
  waitFrames();  // styles of changed classes are worked out at a frame
  // The highlight is what is drawn: the second row in the soft primary colour.
  EXPECT_EQ(uitest::pixelAt(*popup->row(1), 400, 20, 0), ui::palette().primarySoft);
  EXPECT_EQ(uitest::pixelAt(*popup->row(0), 400, 20, 0), ui::palette().background);
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/instruction_popup_light",
                        ui::palette().background);
  uitest::usePalette(ui::ChatThemeMode::dark);
  composer::filterInstructionCandidates(*container, kGroup, "/");  // rebuilt in dark
  uitest::settle();
  waitFrames();
  uitest::writeSnapshot(*window->window().get_child(), "composer/instruction_popup_dark",
                        ui::palette().background);
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace instructiontest
