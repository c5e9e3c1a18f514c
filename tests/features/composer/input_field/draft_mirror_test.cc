/*
 * Checks that a chat's draft travels both ways: typing or an input-change event sends an inputInfo
 * frame, and a MsgInput on the event bus puts its text into the controller of the chat it names.
 * The fixture collects outgoing frames, so a draft wrongly echoed back shows up as an extra one.
 * Work may still be queued on the main loop, so tests wait or drain before they count.
 */
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/composer/composer_input_actions.h"
#include "tests/features/composer/input_field/input_test_env.h"

namespace inputtest {
namespace {

core::MsgInput pushed(const std::string& chatId, const std::string& text) {
  core::MsgInput m;
  m.set_chatid(chatId);
  m.set_input(text);
  return m;
}

TEST_F(InputFieldTest, EachTypedChangeSendsOneFrameHoweverManyComposersExist) {
  // Composers of other chats exist too.
  controllerOf("g-2");
  controllerOf("bot-3");
  type("abc");
  // Three characters give three frames, the last holding "abc". The wait accepts more than three
  // and the drain lets late ones arrive, so a frame sent once per composer would fail the exact
  // count below.
  ASSERT_TRUE(waitFor([&] { return inputInfoFrames() >= 3; }));
  testsupport::drainLoop();
  ASSERT_EQ(inputInfoFrames(), 3);
  EXPECT_EQ(frames[2].data["chatId"], kGroup);
  EXPECT_EQ(frames[2].data["input"], "abc");
  EXPECT_EQ(frames[2].data["deviceId"], "device-test");

  core::fireEvent(core::AppEvent{.type = composer::kInputChangeEvent, .data = "外部"});
  ASSERT_TRUE(waitFor([&] { return inputInfoFrames() == 4; }));
  testsupport::drainLoop();
  EXPECT_EQ(inputInfoFrames(), 4);
  EXPECT_EQ(frames[3].data["input"], "外部");
}

TEST_F(InputFieldTest, DraftSyncOffSendsNoFramesAndTakesNoPushedDraft) {
  // With sync off, neither the typed text nor the event may produce a frame, and the pushed text
  // must not replace "ab".
  container->get(composer::draftSyncProvider)->setEnabled(false);
  type("ab");
  core::fireEvent(core::AppEvent{.type = composer::kInputChangeEvent, .data = "x"});
  core::fireEvent(pushed(kGroup, "from phone"));
  testsupport::drainLoop();
  EXPECT_EQ(inputInfoFrames(), 0);
  EXPECT_EQ(controllerOf().text(), "ab");
  // The send still empties the other devices' copies.
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return inputInfoFrames() == 1; }));
  EXPECT_EQ(frames[0].data["input"], "");
}

TEST_F(InputFieldTest, APushedDraftChangesItsChatAndIsNotSentBack) {
  core::fireEvent(pushed(kGroup, "open chat draft"));
  core::fireEvent(pushed("g-2", "closed chat draft"));
  ASSERT_TRUE(waitFor([&] { return controllerOf("g-2").text() == "closed chat draft"; }));
  testsupport::drainLoop();
  EXPECT_EQ(controllerOf().text(), "open chat draft");
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "open chat draft");
  // The pushed text changes the controller just as typing does, so a missing distinction between
  // the two would show here as a frame.
  EXPECT_EQ(inputInfoFrames(), 0);

  // The closed chat's draft shows when it is opened.
  openChat("g-2", proto::CT_GROUP);
  uitest::settle();
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "closed chat draft");
}

TEST_F(InputFieldTest, AtTaAndTheNewlineAfterAPushedDraftGoAtItsEnd) {
  core::fireEvent(pushed(kGroup, "草稿"));
  ASSERT_TRUE(waitFor([&] { return controllerOf().text() == "草稿"; }));
  // A pushed draft leaves the controller without a valid selection. The mention and the newline
  // then have no caret to go to and are added at the end of the text.
  ASSERT_FALSE(controllerOf().selection().valid());
  composer::insertMention(controllerOf(), "@陈静", "100002");
  uitest::settle();
  EXPECT_EQ(controllerOf().text(), "草稿@陈静(100002) ");
  EXPECT_GT(container->get(composer::composerFocusNodeProvider)->focusRequests(), 0);

  core::fireEvent(pushed(kGroup, "新草稿"));
  ASSERT_TRUE(waitFor([&] { return controllerOf().text() == "新草稿"; }));
  composer::insertNewlineAtCaret(*container);
  uitest::settle();
  EXPECT_EQ(controllerOf().text(), "新草稿\n");
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "新草稿\n");
}

}  // namespace
}  // namespace inputtest
