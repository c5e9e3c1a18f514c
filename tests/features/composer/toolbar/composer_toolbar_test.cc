/*
 * Checks which buttons and separators the composer toolbar shows for a chat, and what pressing
 * them does. The layout function is tested on its own with plain flags. The other tests use the
 * ToolbarTest fixture, where showToolbar gives a live toolbar and openChat or setChatInfo change
 * the state it follows. Much of the work behind a press runs on the main loop, so tests wait for a
 * dialog, toast, request or picker count before they check the outcome.
 */
#include <gtest/gtest.h>

#include "features/chat/call_slots.h"
#include "features/chat/chat_history_slot.h"
#include "features/composer/composer_input_actions.h"
#include "tests/features/composer/toolbar/toolbar_test_env.h"
#include "tests/support/file_chooser.h"
#include "ui/controls/composer_toolbar_button.h"

namespace {

using composer::ToolbarButtons;
using namespace composer;
using Row = std::vector<std::string>;
const std::string S = kToolbarSeparator;

TEST(ComposerToolbarLayout, SeparatorsStandBetweenTheGroupsThatAreShown) {
  struct Case {
    const char* what;
    // Flags are given by position, so a field added to or moved within ToolbarButtons shifts the
    // cases. The fourth is the file and the sixth the group call, as the case with only these two
    // shows. The history has no flag and stands in each row.
    ToolbarButtons shown;
    Row row;
  } cases[] = {
      {"everything of a one-to-one chat",
       {true, true, true, true, true, false, true, true},
       {kToolbarExpression, S, kToolbarImage, kToolbarVideo, kToolbarFile, S, kToolbarVoiceCall,
        kToolbarVideoCall, S, kToolbarHistory, S, kToolbarMarkdown}},
      {"a group without media: no separator after the emoji",
       {true, false, false, false, false, true, false, true},
       {kToolbarExpression, kToolbarGroupVoiceCall, S, kToolbarHistory, S, kToolbarMarkdown}},
      {"a bot chat: no calls, so no separator before the history",
       {true, true, true, true, false, false, false, true},
       {kToolbarExpression, S, kToolbarImage, kToolbarVideo, kToolbarFile, kToolbarHistory, S,
        kToolbarMarkdown}},
      {"only a file and a call",
       {false, false, false, true, false, true, false, false},
       {kToolbarFile, S, kToolbarGroupVoiceCall, S, kToolbarHistory, S}},
      {"nothing allowed: the history and its separator stay", {}, {kToolbarHistory, S}},
  };
  // Rules behind the rows: a separator follows the emoji only if media come next, one follows the
  // media only if calls come next, one follows the calls if there are any, and one always follows
  // the history, even with no markdown button after it.
  for (const auto& c : cases) EXPECT_EQ(composer::toolbarLayout(c.shown), c.row) << c.what;
}

class ComposerToolbarTest : public toolbartest::ToolbarTest {};

TEST_F(ComposerToolbarTest, ButtonsFollowTheChatTypeTheRestrictionAndTheLevel) {
  auto& toolbar = showToolbar();
  EXPECT_EQ(toolbar.elements(),
            (Row{kToolbarExpression, S, kToolbarImage, kToolbarVideo, kToolbarFile, S,
                 kToolbarVoiceCall, kToolbarVideoCall, S, kToolbarHistory, S, kToolbarMarkdown}));
  openChat("b1");
  EXPECT_EQ(toolbar.elements(), (Row{kToolbarExpression, S, kToolbarImage, kToolbarVideo,
                                     kToolbarFile, kToolbarHistory, S, kToolbarMarkdown}));

  openChat("g1");
  const std::string media = typeNumber(proto::CONTENT_TYPE_IMAGE) + "," +
                            typeNumber(proto::CONTENT_TYPE_VIDEO) + "," +
                            typeNumber(proto::CONTENT_TYPE_FILE);
  // The same list of three types is set twice: with 0 as the last argument it removes the media
  // buttons, with 1 it has no effect.
  setChatInfo("g1", media, 0);
  uitest::settle();
  EXPECT_EQ(toolbar.elements(), (Row{kToolbarExpression, kToolbarGroupVoiceCall, S, kToolbarHistory,
                                     S, kToolbarMarkdown}));
  // A button that isn't shown is null, so look one up only while a chat that has it is open.
  EXPECT_EQ(toolbar.button(kToolbarImage), nullptr);
  setChatInfo("g1", media, 1);  // the record changes under the open chat
  uitest::settle();
  EXPECT_EQ(toolbar.elements(),
            (Row{kToolbarExpression, S, kToolbarImage, kToolbarVideo, kToolbarFile, S,
                 kToolbarGroupVoiceCall, S, kToolbarHistory, S, kToolbarMarkdown}));

  container_->get(conversations::currentChatProvider)->setState(nullptr);
  uitest::settle();
  EXPECT_TRUE(toolbar.elements().empty());
  EXPECT_TRUE(toolbar.get_children().empty());
}

TEST_F(ComposerToolbarTest, MarkdownModeIsOneForAllChats) {
  auto& toolbar = showToolbar();
  // This provider takes no chat id, so the mode it holds is common to all chats; that is why the
  // button is still active after g1 opens.
  auto mode = container_->get(composer::composerContentTypeProvider);
  ASSERT_FALSE(toolbar.button(kToolbarMarkdown)->active());
  toolbar.button(kToolbarMarkdown)->activate();
  EXPECT_EQ(mode->get(), proto::CONTENT_TYPE_MARKDOWN);
  openChat("g1");
  uitest::settle();
  EXPECT_TRUE(toolbar.button(kToolbarMarkdown)->active());
  toolbar.button(kToolbarMarkdown)->activate();
  EXPECT_EQ(mode->get(), proto::CONTENT_TYPE_TEXT);
  EXPECT_FALSE(toolbar.button(kToolbarMarkdown)->active());
}

TEST_F(ComposerToolbarTest, HistoryAndCallButtonsGoThroughTheirSlots) {
  std::vector<std::string> calls;
  // The slots are global and the lambdas below hold the local calls by reference, so both must be
  // put back before the test returns. An ASSERT_ between here and there would leave early and skip
  // that.
  auto savedCalls = chat::callSlots();
  auto savedHistory = chat::chatHistorySlot();
  chat::callSlots().openCallPage = [&](core::Container&, Gtk::Widget&,
                                       const conversations::ConversationItem& c,
                                       const std::vector<std::string>& ids, bool video) {
    // at(0) throws on an empty list, so the call page must be given at least one id. In a
    // one-to-one chat that is the chat's own id, hence p1 twice in the expected text.
    calls.push_back("page " + c.chatId + " " + ids.at(0) + (video ? " video" : " voice"));
  };
  chat::callSlots().startOrJoinVoiceRoom = [&](core::Container&, Gtk::Widget&,
                                               const std::string& chatId, proto::ChatType type,
                                               const std::string& roomId, bool) {
    calls.push_back("room " + chatId + " " + std::to_string(type) + " [" + roomId + "]");
  };
  chat::chatHistorySlot().open = [&](core::Container&, Gtk::Widget&,
                                     const conversations::ConversationItem& c) {
    calls.push_back("history " + c.chatId);
  };
  auto& toolbar = showToolbar();
  toolbar.button(kToolbarVoiceCall)->activate();
  toolbar.button(kToolbarVideoCall)->activate();
  toolbar.button(kToolbarHistory)->activate();
  openChat("g1");
  uitest::settle();
  toolbar.button(kToolbarGroupVoiceCall)->activate();
  EXPECT_EQ(calls,
            (std::vector<std::string>{"page p1 p1 voice", "page p1 p1 video", "history p1",
                                      "room g1 " + std::to_string(proto::CT_GROUP) + " []"}));
  chat::callSlots() = savedCalls;
  chat::chatHistorySlot() = savedHistory;
}

TEST_F(ComposerToolbarTest, SizeLimitPassesAtTheLimitAndNamesTheFileAboveIt) {
  core::UploadSizeLimits limits = core::uploadSizeLimits();
  limits.image = 40;
  limits.imageVip = 100;
  core::setUploadSizeLimits(limits);
  auto& toolbar = showToolbar();
  // Limits are in megabytes, sizes in bytes. A file of exactly 40 megabytes passes and one byte
  // more doesn't.
  const std::int64_t limit = 40 * files::kBytesPerMegabyte;
  const std::string exact = makeFile("exact.png", limit);
  const std::string over = makeFile("big.png", limit + 1);

  willPick({{"exact.png", exact, limit}});
  toolbar.button(kToolbarImage)->activate();
  auto shown = waitConfirmDialogs(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(dialogShows(*shown[0], "exact.png"));
  // Closed so that a later check of the confirm dialogs can't count this one.
  for (auto& d : dialogs()) d->pop();
  uitest::settle();

  // One too large item of a pick: its toast, and nothing of the pick is offered.
  willPick({{"exact.png", exact, limit}, {"big.png", over, limit + 1}});
  toolbar.button(kToolbarImage)->activate();
  EXPECT_TRUE(waitToast("图片big.png大小超过限制，请选择小于40M图片"));
  // The toast marks the pick as judged, so an empty dialog list here means refusal and not
  // slowness.
  EXPECT_TRUE(confirmDialogs().empty());

  // Members (isVip exactly 1) have their own limit; 2 is no member.
  core::currentUser.set_isvip(1);
  willPick({{"big.png", over, limit + 1}});
  toolbar.button(kToolbarImage)->activate();
  // The same file that was one byte over 40 megabytes is under the member limit of 100.
  EXPECT_EQ(waitConfirmDialogs(1).size(), 1u);
  for (auto& d : dialogs()) d->pop();
  uitest::settle();
  core::currentUser.set_isvip(2);
  willPick({{"big.png", over, limit + 1}});
  toolbar.button(kToolbarImage)->activate();
  // The toast text is already up from the second press, so waiting for it would prove nothing. The
  // fourth opening of the picker is awaited instead, and the toasts are counted: two, from the
  // second and fourth press.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return pickerOpens_ == 4; }));
  uitest::settle();
  EXPECT_TRUE(confirmDialogs().empty());
  const auto toasts = toastTexts();
  EXPECT_EQ(std::count(toasts.begin(), toasts.end(), "图片big.png大小超过限制，请选择小于40M图片"),
            2);
}

TEST_F(ComposerToolbarTest, NothingPickedOrNoChatDoesNothing) {
  auto& toolbar = showToolbar();
  toolbar.button(kToolbarFile)->activate();  // the picker answers nothing
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return pickerOpens_ == 1; }));
  uitest::settle();
  EXPECT_TRUE(dialogs().empty());
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  // Without a chat the toolbar has no button to press, so the action is run directly. The count
  // staying at 1 shows that the missing chat stops it before the picker opens.
  core::launch(composer::pickAndSendFile(*container_)).get();
  EXPECT_EQ(pickerOpens_, 1);
}

TEST_F(ComposerToolbarTest, PickedVideosGoOutOneAfterTheOtherWithoutADialog) {
  auto& toolbar = showToolbar();
  const std::string a = makeFile("a.mp4", 2048);
  const std::string b = makeFile("b.mp4", 4096);
  willPick({{"a.mp4", a, 2048}, {"b.mp4", b, 4096}});
  toolbar.button(kToolbarVideo)->activate();
  ASSERT_TRUE(waitRequests(2));
  EXPECT_TRUE(confirmDialogs().empty());
  // The second upload starts once the first went out: its item is the newer one.
  const auto& messages = list("p1")->messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(requestOf(messages[0]->msgId).mediainfo().filename(), "b.mp4");
  EXPECT_EQ(requestOf(messages[1]->msgId).mediainfo().filename(), "a.mp4");

  setLimits(1);
  // The file on disk has 2048 bytes. The limit is judged by the size in the picked item, so no big
  // file is needed.
  willPick({{"big.mp4", a, files::kBytesPerMegabyte + 1}});
  toolbar.button(kToolbarVideo)->activate();
  EXPECT_TRUE(waitToast("视频big.mp4大小超过限制，请选择小于1M视频"));
}

// The real chooser: the file picked in it is offered in the confirm dialog, and sent.
TEST_F(ComposerToolbarTest, TheRealFileChooserPicksTheFileThatIsSent) {
  // Keeps GTK from handing the choice to the desktop portal, whose window runs in another process
  // and couldn't be driven from here. The saved pickers then replace the ones that answer from
  // willPick.
  g_setenv("GTK_USE_PORTAL", "0", TRUE);
  composer::toolbarPickers() = savedPickers_;
  auto& toolbar = showToolbar();
  const std::string path = makeFile("报告.txt", 300);
  toolbar.button(kToolbarFile)->activate();
  ASSERT_TRUE(testsupport::chooseInFileChooser(path));
  auto shown = waitConfirmDialogs(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_TRUE(dialogShows(*shown[0], "报告.txt"));
  shown[0]->confirm();
  ASSERT_TRUE(waitRequests(1));
  EXPECT_EQ(send_->requests()[0].contenttype(), proto::CONTENT_TYPE_FILE);
  EXPECT_EQ(send_->requests()[0].mediainfo().filename(), "报告.txt");
}

TEST_F(ComposerToolbarTest, ClosingThePopoverElsewhereDropsTheHighlight) {
  auto& toolbar = showToolbar();
  auto* emoji = toolbar.button(kToolbarExpression);
  emoji->activate();
  uitest::settle();
  EXPECT_TRUE(toolbar.emojiPanelOpen());
  EXPECT_TRUE(emoji->active());
  ASSERT_NE(toolbar.expressionPopover(), nullptr);
  // The click must come after the popover is mapped; before that there is nothing on screen for it
  // to close.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toolbar.expressionPopover()->get_mapped(); }));
  // A click on the window's far corner, outside the popover.
  const int w = window_->window().get_width();
  uitest::clickAt(window_->window(), w - 5, 5);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toolbar.emojiPanelOpen(); }));
  EXPECT_FALSE(toolbar.button(kToolbarExpression)->active());
  EXPECT_EQ(toolbar.expressionPopover(), nullptr);
}

TEST_F(ComposerToolbarTest, Screenshots) {
  auto& toolbar = showToolbar();
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "light" : "dark";
    openChat("p1");
    container_->get(composer::composerContentTypeProvider)->set(proto::CONTENT_TYPE_MARKDOWN);
    uitest::settle();
    uitest::writeSnapshot(toolbar, "composer_toolbar_p2p_" + suffix, ui::palette().background);
    container_->get(composer::composerContentTypeProvider)->set(proto::CONTENT_TYPE_TEXT);
    openChat("g1");
    // Image and file are restricted but video isn't, so the snapshot shows a media group with
    // gaps.
    setChatInfo("g1",
                typeNumber(proto::CONTENT_TYPE_IMAGE) + "," + typeNumber(proto::CONTENT_TYPE_FILE),
                0);
    uitest::settle();
    uitest::writeSnapshot(toolbar, "composer_toolbar_group_" + suffix, ui::palette().background);
    setChatInfo("g1", "", 0);
  }
}

}  // namespace
