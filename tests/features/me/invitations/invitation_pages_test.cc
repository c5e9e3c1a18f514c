/*
 * Drives the invitation pages against a scripted service: the centre with its progress, week
 * ranking and preview, the two code dialogs, the full rankings and the paged list of invitees. The
 * fixture signs a user in and scripts the answers; a test overrides what it needs before it opens
 * a page, since the pages ask when they open. Checks read the widgets, the request bodies the
 * service recorded, the toasts and the shared core::currentUser. Answers arrive on later turns of
 * the loop, so a test waits for a visible result first and drains the loop where it must prove
 * that nothing more happens.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "app/home/home_registry.h"
#include "app/nav/session_reset.h"
#include "core/channels/platform_channel.h"
#include "core/session/session.h"
#include "engine/method_channel.h"
#include "features/account/current_user.h"
#include "features/me/install.h"
#include "features/me/views/all_invitations_page.h"
#include "features/me/views/invitation_centre_page.h"
#include "features/me/views/invite_code_dialogs.h"
#include "features/me/views/invite_ranking_page.h"
#include "features/me/views/membership_page.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "tests/support/xclip_read.h"
#include "ui/common/tap_area.h"
#include "ui/controls/tab_bar.h"

namespace {

using nlohmann::json;
using standin::inviteRankEntry;
using standin::invitedUser;

constexpr char kOwnCode[] = "LARK2026";

// Counts fall by one from 50, so the entry at index 1 has 49 invitations, the figure the week's
// second line shows.
std::vector<json> ranking(int n, const std::string& prefix) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) out.push_back(inviteRankEntry(prefix + std::to_string(i), "", 50 - i));
  return out;
}

// Every third invitee a member, every fifth without isVip.
std::vector<json> invitees(int n) {
  std::vector<json> out;
  for (int i = 0; i < n; ++i) {
    // The check for the missing field comes first: index 12 is divisible by three but has 12 % 5
    // == 2, so it goes without isVip. The first four entries are 1, 0, missing, 1, which the badge
    // test relies on.
    out.push_back(invitedUser("受邀" + std::to_string(i), "", i % 5 == 2 ? -1 : (i % 3 == 0)));
  }
  return out;
}

using testsupport::xclipOutput;

class InvitationTest : public metest::CoinEnv {
 protected:
  void SetUp() override {
    CoinEnv::SetUp();
    if (IsSkipped()) return;
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    // The clipboard plugin answers on this messenger, so copying reaches the real clipboard, where
    // another program can read it.
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);
    setUser([](standin::AccountUser& u) { u.inviteCode = kOwnCode; });
    standin::AccountUser other;
    // A second account that holds TAKEN1, so that changing to that code is refused.
    other.userId = "u-2";
    other.nickname = "小红";
    other.phone = "13800000002";
    other.inviteCode = "TAKEN1";
    accounts_->addUser(other);
    // The pages take the user's own code from core::currentUser; it is loaded to the end here so
    // that the first page opened already shows it.
    core::blockOn(account::loadCurrentUser());
    // The lengths are chosen for the tests: two weekly entries leave part of the timeline
    // unranked, and 45 invitees overflow the preview and fill two pages of 20 and a part of a
    // third.
    me_->setInviteRank({{"weekRes", ranking(2, "周")},
                        {"monthRes", ranking(25, "月")},
                        {"totalRes", ranking(40, "总")}});
    me_->setInvitees(invitees(45));
    me_->setInviteProgress({{"currentNumberTotal", 2500},
                            {"targetNumberTotal", 5000},
                            {"currentNumberDay", 120},
                            {"targetNumberDay", 300}});
  }
  void TearDown() override {
    // The plugin and the messenger go after the base class has taken its part down, and the plugin
    // before the messenger it was built on.
    CoinEnv::TearDown();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
  }

  // The pointer is good until centreRoute_ closes. It is null when another dialog is on top, so
  // the tests check it first.
  me::InvitationCentrePage* openCentre() {
    centreRoute_ = me::showInvitationCentre(*page_, *container_);
    uitest::settle();
    return topAs<me::InvitationCentrePage>();
  }
  bool centreFilled(me::InvitationCentrePage* centre) {
    // Progress and invitations come from separate requests that may finish in either order, so
    // both have to be visible.
    return waitFor([&] { return centre->showsProgressCard() && !centre->tiles().empty(); });
  }
  // D has to be the dialog that change picks: ChangeInviteCodeDialog for true,
  // EnterInviteCodeDialog for false. Any other pairing fails the callers' null check.
  template <class D>
  D* openCodeDialog(me::InvitationCentrePage* centre, bool change) {
    (change ? centre->changeCodeButton() : centre->enterCodeButton()).clicked();
    uitest::settle();
    return topAs<D>();
  }
  // Gives the bodies in the order the service recorded them. A request without a body adds an
  // empty string, so the size is also the number of requests.
  std::vector<std::string> bodies(const std::string& path) const {
    std::vector<std::string> out;
    for (const auto& r : service_->requestsTo(path)) out.push_back(r.body);
    return out;
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::shared_ptr<ui::DialogRoute> centreRoute_;
};

TEST_F(InvitationTest, TheCentreShowsProgressTheWeekAndThePreview) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  uitest::settle();
  EXPECT_EQ(centre->get_allocated_width(), me::kInvitationCentreWidth);
  EXPECT_EQ(centre->get_allocated_height(), me::kInvitationCentreHeight);
  ASSERT_TRUE(centreFilled(centre));
  const auto rows = centre->progressRows();
  ASSERT_EQ(rows.size(), 2u);
  // The percentages are worked out from the answer: 2500 of 5000 is 50% and a fill of 0.5, 120 of
  // 300 is 40%.
  EXPECT_EQ(rows[0].label, "公测第一阶段进度 2500/5000");
  EXPECT_EQ(rows[0].percent, "50%");
  EXPECT_DOUBLE_EQ(rows[0].fill, 0.5);
  EXPECT_EQ(rows[0].target, "5000人");
  EXPECT_EQ(rows[1].label, "今日进度 120/300");
  EXPECT_EQ(rows[1].percent, "40%");
  // Two entries this week, the rest unranked.
  const auto& week = centre->timeline().rows();
  EXPECT_EQ(week[0].name, "周0");
  EXPECT_EQ(week[1].line, "排名2     邀请人数: 49");
  EXPECT_EQ(week[2].name, "未上榜");
  EXPECT_EQ(week[4].line, "排名5     邀请人数: 0");
  EXPECT_EQ(centre->timeline().connectorCount(), 4);
  // 45 invited: nine avatars and the ellipsis.
  EXPECT_EQ(centre->invitationTotal(), 45);
  ASSERT_EQ(centre->tiles().size(), 10u);
  EXPECT_TRUE(centre->tiles()[9].ellipsis);
  EXPECT_NE(centre->ellipsisTile(), nullptr);
  EXPECT_EQ(centre->shownCode(), kOwnCode);
  EXPECT_EQ(bodies(standin::kInviteListPath), (std::vector<std::string>{R"({"size":9,"page":1})"}));
  EXPECT_EQ(bodies(standin::kInviteRankPath), (std::vector<std::string>{""}));
  EXPECT_EQ(bodies(standin::kInviteProgressPath), (std::vector<std::string>{""}));
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    const ui::Argb background = dark ? 0xFF1E1E1E : 0xFFFFFFFF;
    snap(std::string("invitation_centre_filled") + (dark ? "_dark" : "_light"), background);
    // The invitations card on its own (the body scrolls past the dialog's height).
    Gtk::Widget* heading = uitest::findLabel(*centre, "我的邀请");
    ASSERT_NE(heading, nullptr);
    const std::string card = uitest::writeSnapshot(
        *heading->get_parent()->get_parent(),
        std::string("me/invitation_centre_card") + (dark ? "_dark" : "_light"), background);
    EXPECT_FALSE(card.empty());
  }
  // Put back because the palette is shared with the tests that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

// The two refusals are treated differently: the ranking's message is toasted, the progress one is
// not and merely leaves its card out. Neither may keep the invitee list from being asked for.
TEST_F(InvitationTest, RefusalsLeaveTheCentreEmptyAndTheListStillAsked) {
  me_->refuse(standin::kInviteRankPath, 0, "排行榜维护中");
  me_->refuse(standin::kInviteProgressPath, 0, "不显示");
  me_->setInvitees({});
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(waitFor([&] { return toasted("排行榜维护中") && requests(standin::kInviteListPath) == 1; }));
  // Lets late answers be handled, so that the absence of the progress toast below means something.
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_FALSE(centre->showsProgressCard());
  EXPECT_FALSE(toasted("不显示"));
  for (const auto& row : centre->timeline().rows()) EXPECT_EQ(row.name, "未上榜");
  EXPECT_TRUE(centre->showsNoInvitations());
  EXPECT_NE(uitest::findLabel(*centre, "暂无邀请"), nullptr);
  snap("invitation_centre_empty_light", 0xFFFFFFFF);
}

// Covers the edges of the progress sums too. 6000 of 5000 reads 120%, but the bar stops at 1.0; a
// target of 0 gives 0% and an empty bar instead of a division by zero.
TEST_F(InvitationTest, ProgressIsFetchedAnewAtEachOpening) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centreFilled(centre));
  centreRoute_->pop();
  uitest::settle();
  me_->setInviteProgress({{"currentNumberTotal", 6000},
                          {"targetNumberTotal", 5000},
                          {"currentNumberDay", 0},
                          {"targetNumberDay", 0}});
  centre = openCentre();
  ASSERT_NE(centre, nullptr);
  // Waits for the new figure and not just for the card, which progress kept from the first opening
  // could already show.
  ASSERT_TRUE(waitFor([&] {
    return centre->showsProgressCard() && centre->progressRows()[0].percent == "120%";
  }));
  EXPECT_DOUBLE_EQ(centre->progressRows()[0].fill, 1.0);
  EXPECT_EQ(centre->progressRows()[1].percent, "0%");
  EXPECT_DOUBLE_EQ(centre->progressRows()[1].fill, 0.0);
  EXPECT_EQ(requests(standin::kInviteProgressPath), 2u);
}

TEST_F(InvitationTest, TheCentreFillsAndSignOutDropsItsProgress) {
  // The static makes install() run once per process, even when the test is repeated.
  static const bool installed = [] {
    me::install();
    return true;
  }();
  ASSERT_TRUE(installed);
  me::showInvitationCentre(window_->window(), *container_);
  uitest::settle();
  auto* centre = topAs<me::InvitationCentrePage>();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centreFilled(centre));
  // The progress is kept after the page is closed, as holds() shows next; it takes the session
  // reset to drop it, so that the next user does not see it.
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();
  testsupport::drainLoop();
  const auto left = [&] { return app::sessionStateLeft(*container_); };
  const auto holds = [&] {
    const auto names = left();
    return std::find(names.begin(), names.end(), "invitationProgressProvider") != names.end();
  };
  EXPECT_TRUE(holds());
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  EXPECT_FALSE(holds());
}

// The clipboard is read by a separate program, so this proves that the text left the process and
// not just that the toast appeared.
TEST_F(InvitationTest, TheCopiedTextIsWhatAnotherProgramReads) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  centre->codeArea().activate();
  ASSERT_TRUE(waitFor([&] { return toasted("复制成功"); }));
  EXPECT_EQ(xclipOutput(), "小明邀请您加入【栎桥社区】\n邀请码：LARK2026");
  // Without a code the fixed text still goes.
  core::currentUser.set_invitecode("");
  centre->codeArea().activate();
  testsupport::drainLoop();
  EXPECT_EQ(xclipOutput(), "小明邀请您加入【栎桥社区】\n邀请码：");
}

// A successful change closes two dialogs, its own and the centre. The membership dialog underneath
// is there to catch a third close, which a doubled answer would cause.
TEST_F(InvitationTest, AChangeClosesItsDialogAndTheCentreOnceAndTheNewCodeShowsOnReopening) {
  auto beneath = me::showMembershipDialog(*page_, *container_);
  uitest::settle();
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  auto* dialog = openCodeDialog<me::ChangeInviteCodeDialog>(centre, true);
  ASSERT_NE(dialog, nullptr);
  snap("invite_code_dialog_light", 0xFFFFFFFF);
  // Keeps the request running while the second click arrives; that click must not send anything,
  // so a single body is expected below.
  me_->setDelay(standin::kChangeInviteCodePath, std::chrono::milliseconds(300));
  dialog->field().set_text("NEW2027");
  dialog->confirmButton().clicked();
  dialog->confirmButton().clicked();
  EXPECT_TRUE(dialog->requestRunning());
  ASSERT_TRUE(waitFor([&] { return toasted("操作成功！"); }));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(bodies(standin::kChangeInviteCodePath),
            (std::vector<std::string>{R"({"code":"NEW2027"})"}));
  EXPECT_FALSE(centreRoute_->isOpen());
  EXPECT_TRUE(beneath->isOpen());
  EXPECT_EQ(core::currentUser.invitecode(), "NEW2027");
  // The reopened centre must show the new code from core::currentUser, without asking for the
  // user's record again.
  const auto userInfos = requests("v1/user/info");
  centre = openCentre();
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->shownCode(), "NEW2027");
  testsupport::drainLoop();
  EXPECT_EQ(requests("v1/user/info"), userInfos);
}

// After a refusal the dialog, its text and the old code stay as they were, so the user can correct
// the entry.
TEST_F(InvitationTest, ARefusedChangeKeepsTheTextAndTheCode) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  auto* dialog = openCodeDialog<me::ChangeInviteCodeDialog>(centre, true);
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text("TAKEN1");
  dialog->confirmButton().clicked();
  ASSERT_TRUE(waitFor([&] { return toasted(standin::kInviteCodeTakenMsg); }));
  EXPECT_EQ(topAs<me::ChangeInviteCodeDialog>(), dialog);
  EXPECT_EQ(dialog->field().get_text(), "TAKEN1");
  EXPECT_FALSE(dialog->requestRunning());
  EXPECT_EQ(core::currentUser.invitecode(), kOwnCode);
  EXPECT_TRUE(centreRoute_->isOpen());
  // No answer at all: nothing shown, nothing changed.
  me_->fail(standin::kChangeInviteCodePath);
  // The spaces around the text are sent as typed.
  dialog->field().set_text(" 带空格 ");
  dialog->confirmButton().clicked();
  // This failure shows no toast, so the end of the request is the only thing to wait for.
  ASSERT_TRUE(waitFor([&] { return !dialog->requestRunning(); }));
  EXPECT_EQ(bodies(standin::kChangeInviteCodePath).back(), R"({"code":" 带空格 "})");
  EXPECT_TRUE(centreRoute_->isOpen());
  EXPECT_EQ(core::currentUser.invitecode(), kOwnCode);
}

// The change is already under way when its dialog is dismissed. The service has accepted it, so
// the code must be taken over, but closing the usual two dialogs now would hit the centre by
// mistake.
TEST_F(InvitationTest, ASuccessAfterTheDialogClosedWritesTheCodeAndClosesNothing) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  auto* dialog = openCodeDialog<me::ChangeInviteCodeDialog>(centre, true);
  ASSERT_NE(dialog, nullptr);
  me_->setDelay(standin::kChangeInviteCodePath, std::chrono::milliseconds(300));
  dialog->field().set_text("LATE01");
  dialog->confirmButton().clicked();
  // The dialog pointer must not be used after this; the test goes on with the shared user and the
  // centre.
  ui::openDialogs(*page_).back()->dismiss();
  uitest::settle();
  ASSERT_TRUE(waitFor([&] { return core::currentUser.invitecode() == "LATE01"; }));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_TRUE(centreRoute_->isOpen());
  EXPECT_EQ(topAs<me::InvitationCentrePage>(), centre);
}

// Unlike a change of the own code, entering an inviter's code leaves the centre open and does not
// reload its list.
TEST_F(InvitationTest, EnteringAnInvitersCodeClosesOnlyItsDialog) {
  me_->addInviteCode("YUN888", "u-9");
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centreFilled(centre));
  const auto asked = requests(standin::kInviteListPath);
  auto* dialog = openCodeDialog<me::EnterInviteCodeDialog>(centre, false);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    const char* code;
    const char* toast;
  };
  // Both refusals leave the same dialog on top, which is why its field can be used again for the
  // next code.
  for (const Case& c : {Case{kOwnCode, standin::kOwnInviteCodeMsg},
                        Case{"NOPE", standin::kUnknownInviteCodeMsg}}) {
    dialog->field().set_text(c.code);
    dialog->confirmButton().clicked();
    ASSERT_TRUE(waitFor([&] { return toasted(c.toast); })) << c.code;
    EXPECT_EQ(topAs<me::EnterInviteCodeDialog>(), dialog);
  }
  dialog->field().set_text("YUN888");
  dialog->confirmButton().clicked();
  dialog->confirmButton().clicked();
  ASSERT_TRUE(waitFor([&] { return toasted("操作成功！"); }));
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(me_->inviterCodeOf("u-1"), "YUN888");
  EXPECT_EQ(bodies(standin::kSubmitInviteCodePath).back(), R"({"inviteCode":"YUN888"})");
  // Four clicks but three requests: one for each refused code and one for the accepted one, whose
  // second click came while the first was still running.
  EXPECT_EQ(bodies(standin::kSubmitInviteCodePath).size(), 3u);
  EXPECT_EQ(topAs<me::InvitationCentrePage>(), centre);
  EXPECT_EQ(requests(standin::kInviteListPath), asked);
}

// One answer feeds all three tabs. The month is left out of it and must show the empty state, not
// an error.
TEST_F(InvitationTest, TheRankingsShowWholeListsAndAMissingOneIsEmpty) {
  me_->setInviteRank({{"weekRes", ranking(3, "周")}, {"totalRes", ranking(25, "总")}});
  me::showInviteRanking(*page_);
  auto* page = topAs<me::InviteRankingPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return page->tabs() != nullptr; }));
  ui::TabBarView& tabs = *page->tabs();
  ASSERT_EQ(tabs.tabCount(), 3);
  EXPECT_EQ(tabs.selectedIndex(), 0);
  EXPECT_EQ(tabs.tabButton(0).get_label(), "周榜");
  EXPECT_EQ(tabs.tabButton(1).get_label(), "月榜");
  EXPECT_EQ(tabs.tabButton(2).get_label(), "总榜");
  auto* week = dynamic_cast<me::InviteRankingList*>(tabs.view(0));
  ASSERT_NE(week, nullptr);
  // The row count can be right before the row's widget exists, so both are awaited before its
  // labels are searched.
  ASSERT_TRUE(waitFor([&] { return week->rowCount() == 3 && week->rowWidget(0); }));
  EXPECT_NE(uitest::findLabel(*week->rowWidget(0), "邀请50人"), nullptr);
  EXPECT_NE(uitest::findLabel(*week->rowWidget(0), "1"), nullptr);
  ASSERT_TRUE(waitFor([&] { return !week->headerShown(); }));
  snap("invite_ranking_light", 0xFFFFFFFF);
  tabs.select(1);
  auto* month = dynamic_cast<me::InviteRankingList*>(tabs.view(1));
  ASSERT_NE(month, nullptr);
  ASSERT_TRUE(waitFor([&] { return month->showsEmptyState(); }));
  EXPECT_NE(uitest::findLabel(*month, "暂无数据"), nullptr);
  tabs.select(2);
  auto* total = dynamic_cast<me::InviteRankingList*>(tabs.view(2));
  ASSERT_NE(total, nullptr);
  ASSERT_TRUE(waitFor([&] { return total->rowCount() == 25; }));
  // Asking for a further page must add no rows: the 25 entries came as a whole list, and the
  // request count stays at one.
  total->loadPage(true).detach();
  testsupport::drainLoop();
  uitest::settle();
  EXPECT_EQ(total->rowCount(), 25);
  EXPECT_EQ(requests(standin::kInviteRankPath), 1u);
}

// Pages of 20 over 45 invitees give 20, 40 and 45 rows; the third page comes back short, and the
// footer then says that there is no more.
TEST_F(InvitationTest, AllInvitationsPageInTwentiesWithBadgesOnlyForMembers) {
  auto* centre = openCentre();
  ASSERT_NE(centre, nullptr);
  ASSERT_TRUE(centreFilled(centre));
  ASSERT_NE(centre->ellipsisTile(), nullptr);
  centre->ellipsisTile()->activate();
  uitest::settle();
  auto* all = topAs<me::AllInvitationsPage>();
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(waitFor([&] { return all->rowCount() == 20 && all->rowWidget(3); }));
  EXPECT_NE(uitest::findLabel(*all, "全部邀请"), nullptr);
  // isVip 1, 0, missing, 1.
  for (auto [row, badge] : {std::pair{0, true}, std::pair{1, false}, std::pair{2, false},
                            std::pair{3, true}}) {
    EXPECT_EQ(all->rowShowsBadge(row), badge) << row;
  }
  // The refresh header is still visible for a moment after the load and would spoil the snapshot.
  ASSERT_TRUE(waitFor([&] { return !all->headerShown(); }));
  snap("all_invitations_light", 0xFFFFFFFF);
  all->loadPage(true).detach();
  ASSERT_TRUE(waitFor([&] { return all->rowCount() == 40; }));
  all->loadPage(true).detach();
  ASSERT_TRUE(waitFor([&] { return all->rowCount() == 45 && all->footerText() == "暂无更多数据"; }))
      << all->footerText();
  auto list = bodies(standin::kInviteListPath);
  list.erase(list.begin());  // the centre's preview
  EXPECT_EQ(list, (std::vector<std::string>{R"({"size":20,"page":1})", R"({"size":20,"page":2})",
                                            R"({"size":20,"page":3})"}));
  // Back goes to the centre.
  ASSERT_NE(all->backButton(), nullptr);
  all->backButton()->clicked();
  uitest::settle();
  EXPECT_EQ(topAs<me::InvitationCentrePage>(), centre);
}

// A refused page must keep the rows already shown and turn the footer into a retry.
TEST_F(InvitationTest, ARefusedInvitationPageToastsAndOffersTheRetry) {
  me::showAllInvitations(*page_);
  auto* all = topAs<me::AllInvitationsPage>();
  ASSERT_NE(all, nullptr);
  ASSERT_TRUE(waitFor([&] { return all->rowCount() == 20; }));
  me_->refuse(standin::kInviteListPath, 0, "邀请列表繁忙");
  all->loadPage(true).detach();
  ASSERT_TRUE(waitFor([&] { return all->footerText() == "加载失败，点击重新加载"; }))
      << all->footerText();
  EXPECT_TRUE(toasted("邀请列表繁忙"));
  EXPECT_EQ(all->rowCount(), 20);
  EXPECT_FALSE(all->showsEmptyState());
  me_->restore(standin::kInviteListPath);
  all->tapFooter();
  // 40 rows show that the retry asked for the second page again. Had the failed page been skipped,
  // the third would have added only 5, giving 25.
  ASSERT_TRUE(waitFor([&] { return all->rowCount() == 40; }));
}

}  // namespace
