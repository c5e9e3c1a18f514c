// What replaces the composer or the whole chat: the mute banner, the multi-select bar, the
// ban notice; the risk strip; and the header search's panel switch.
#include "core/async/manual_clock.h"
#include "features/chat/multi_select.h"
#include "features/chat/views/chat_banners.h"
#include "features/chat/views/chat_body.h"
#include "features/conversations/risk_warning.h"
#include "tests/features/chat/chat_page/chat_page_env.h"
#include "ui/format/dates.h"

namespace chatpagetest {
namespace {

using namespace std::chrono_literals;

// These tests change a chat's record or the shared state in the container, let the loop run and
// look at which widgets the page then holds. A ban replaces the whole body, while a mute or the
// multi-select mode only changes the bottom area, where the mute comes first. The risk strip and
// the search panel are driven from the widgets instead, by clicks and focus, and checked through
// the container and the slots.
class ChatNoticesTest : public ChatPageTest {
 protected:
  // isGagging says whether the member is muted and gag only for how long: -1 is permanent, 0 gives
  // no end time, and a larger value is the end in seconds.
  chat::ChatInfo mutedGroup(std::int64_t gag) {
    auto info = infoOf("g-1", proto::CT_GROUP);
    info.isGagging = 1;
    info.gag = gag;
    return info;
  }
  // Valid only while the chat itself is shown, since body() is null under a ban notice.
  Gtk::Box& bottom() { return page_->body()->bottomArea(); }
};

TEST(MuteBannerText, PermanentTimedAndZero) {
  EXPECT_EQ(chat::muteBannerTitle(-1), "永久禁言中");
  EXPECT_EQ(chat::muteBannerTitle(0), "禁言中");
  EXPECT_EQ(chat::muteBannerTitle(1767225600), "禁言中");
  // With 0 the time is left out but the leading space stays, so the text still begins with a
  // blank.
  EXPECT_EQ(chat::muteBannerUntil(0), " 解除禁言");
  EXPECT_EQ(chat::muteBannerUntil(1767225600),
            ui::formatTimestampSeconds(1767225600) + " 解除禁言");
}

TEST_F(ChatNoticesTest, AMutedMemberSeesTheBannerInPlaceOfTheComposer) {
  chat::chatPageSlots().composerInputArea = [](core::Container&, const chat::ChatRef&) {
    return Gtk::make_managed<Gtk::Label>("输入区");
  };
  setInfo(mutedGroup(-1));
  openChat("g-1", proto::CT_GROUP);
  showPage(1200);
  ASSERT_NE(page_->body(), nullptr);
  EXPECT_TRUE(hasText(bottom(), "永久禁言中"));
  EXPECT_FALSE(hasText(bottom(), "输入区"));
  EXPECT_EQ(labelTexts(bottom()).size(), 1u) << "no time under a permanent mute";
  EXPECT_EQ(buttonNames(bottom()), std::vector<std::string>{"刷新"});

  // From permanent to no known end: the second line, absent from the permanent banner, shows that
  // the banner was really replaced.
  setInfo(mutedGroup(0));
  testsupport::drainLoop();
  EXPECT_TRUE(hasText(bottom(), "禁言中"));
  EXPECT_TRUE(hasText(bottom(), " 解除禁言"));

  // Unmuted: the composer comes back.
  auto info = mutedGroup(0);
  // gag keeps its 0, so the flag alone brings the composer back.
  info.isGagging = 0;
  setInfo(info);
  testsupport::drainLoop();
  EXPECT_TRUE(hasText(bottom(), "输入区"));
  EXPECT_FALSE(hasText(bottom(), "禁言中"));
}

TEST_F(ChatNoticesTest, MultiSelectShowsItsBarExceptToAMutedMember) {
  chat::chatPageSlots().multiSelectBar = [](core::Container&, const chat::ChatRef&) {
    return Gtk::make_managed<Gtk::Label>("多选栏");
  };
  // The mode is held in the container, not per chat: it stays on through the switch from g-1 to
  // g-2, where the bar appears because that member is not muted.
  container_->get(chat::multiSelectModeProvider)->set(true);
  setInfo(mutedGroup(1767225600));
  setInfo(infoOf("g-2", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  showPage(1200);
  EXPECT_TRUE(hasText(bottom(), "禁言中"));
  EXPECT_FALSE(hasText(bottom(), "多选栏"));

  openChat("g-2", proto::CT_GROUP);
  EXPECT_TRUE(hasText(bottom(), "多选栏"));
  container_->get(chat::multiSelectModeProvider)->set(false);
  testsupport::drainLoop();
  EXPECT_FALSE(hasText(bottom(), "多选栏"));
}

TEST_F(ChatNoticesTest, ABannedChatShowsOnlyTheBanNoticePermanentOrTimed) {
  auto permanent = infoOf("g-1", proto::CT_GROUP);
  // A nonzero banId makes the ban; with no end time set it counts as permanent, which also leaves
  // out the refresh button.
  permanent.banId = 3;
  permanent.banReason = "发布违规内容";
  setInfo(permanent);
  openChat("g-1", proto::CT_GROUP);
  showPage(1200);
  ASSERT_NE(page_->banNotice(), nullptr);
  EXPECT_EQ(page_->body(), nullptr);
  EXPECT_EQ(labelTexts(*page_->banNotice()),
            (std::vector<std::string>{"因违反相关规定，该群组被永久封禁", "发布违规内容"}));
  EXPECT_TRUE(buttonNames(*page_->banNotice()).empty());

  // No reason is given here, so the notice has just the title and the end time.
  auto timed = infoOf("b-1", proto::CT_BOT);
  timed.banId = 1;
  timed.banEndTime = 1893456000;
  setInfo(timed);
  openChat("b-1", proto::CT_BOT);
  ASSERT_NE(page_->banNotice(), nullptr);
  EXPECT_EQ(labelTexts(*page_->banNotice()),
            (std::vector<std::string>{"因违反相关规定，该机器人被封禁",
                                      ui::formatTimestampSeconds(1893456000) + " 解封"}));
  EXPECT_EQ(buttonNames(*page_->banNotice()), std::vector<std::string>{"刷新"});

  // The ban lifted: the chat comes back.
  timed.banId = 0;
  // banEndTime still holds 1893456000, so clearing banId is enough to lift the ban.
  setInfo(timed);
  testsupport::drainLoop();
  EXPECT_EQ(page_->banNotice(), nullptr);
  EXPECT_NE(page_->body(), nullptr);
  EXPECT_EQ(chat::banNoticeText(proto::CT_P2P, 0), "因违反相关规定，该用户被永久封禁");
}

TEST_F(ChatNoticesTest, TheRiskStripClosesForThisChatOnly) {
  auto risk = container_->get(conversations::riskWarningProvider);
  risk->setRiskWarning("g-1", "对方可能存在诈骗行为，请谨慎转账");
  risk->setRiskWarning("g-2", "另一条提醒");
  setInfo(infoOf("g-1", proto::CT_GROUP));
  std::vector<std::string> reported;
  chat::chatPageSlots().reportChat = [&](core::Container&, const chat::ChatRef& c, Gtk::Window*) {
    reported.push_back(c.chatId);
  };
  openChat("g-1", proto::CT_GROUP);
  showPage(1200);
  auto& strip = page_->body()->stripArea();
  EXPECT_TRUE(hasText(strip, "对方可能存在诈骗行为，请谨慎转账"));

  std::vector<Gtk::Button*> buttons;
  collect(strip, buttons);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->get_label(), "举报");
  buttons[0]->clicked();
  EXPECT_EQ(reported, std::vector<std::string>{"g-1"});
  // The second button closes the strip. The warning for g-1 is then erased from the shared map,
  // not just hidden, while the entry for g-2 stays.
  buttons[1]->clicked();
  testsupport::drainLoop();
  EXPECT_TRUE(labelTexts(strip).empty());
  EXPECT_EQ(risk->state().warnings.count("g-1"), 0u);
  EXPECT_EQ(risk->state().warnings.at("g-2"), "另一条提醒");
}

TEST_F(ChatNoticesTest, SearchFocusOpensThePanelAndLosingItClosesIt250msLater) {
  // Time moves only through advance(), so the 250 ms delay is checked to the millisecond without
  // waiting for it.
  core::ScopedManualClock clock;
  int clears = 0;
  std::vector<std::string> searches;
  chat::chatPageSlots().clearHeaderSearch = [&](core::Container&) { ++clears; };
  chat::chatPageSlots().searchDebounced = [&](core::Container&, const std::string& text) {
    searches.push_back(text);
  };
  showPage(1200);
  auto panel = container_->get(chat::searchPanelOpenProvider);
  page_->searchEntry().grab_focus();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel->get(); }));
  EXPECT_EQ(page_->leftStack().get_visible_child_name(), "search");

  page_->searchEntry().set_text("李");
  // Emptying the entry goes to clearHeaderSearch and not to searchDebounced, so searches keeps its
  // single item.
  page_->searchEntry().set_text("");
  EXPECT_EQ(searches, std::vector<std::string>{"李"});
  EXPECT_EQ(clears, 1);

  window_->unset_focus();
  // The loss of focus has to be handled before the clock moves, or the delay would not yet be
  // running when the 249 ms pass.
  testsupport::drainLoop();
  clock.advance(249ms);
  EXPECT_TRUE(panel->get());
  clock.advance(1ms);
  EXPECT_FALSE(panel->get());
  // The entry was already empty, so this second clear comes from the panel closing.
  EXPECT_EQ(clears, 2);
  EXPECT_EQ(page_->leftStack().get_visible_child_name(), "list");
}

}  // namespace
}  // namespace chatpagetest
