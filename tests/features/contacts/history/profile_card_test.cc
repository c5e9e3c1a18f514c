// The rail's own avatar and the profile card: no avatar without the user's record, the
// card's badge, medals and registration time, its place at the pointer, the layer that
// closes it, and the blocks shown while it loads.
#include <gtkmm/image.h>

#include "features/chat/chat_info.h"
#include "features/contacts/pages/own_profile_card.h"
#include "features/chat/views/pointer_card_layer.h"
#include "core/proto/user.pb.h"
#include "core/async/launch.h"
#include "tests/features/contacts/history/history_env.h"
#include "tests/support/standin_profile.h"
#include "ui/common/tap_area.h"
#include "ui/images/image_viewer.h"

namespace historytest {
namespace {

using namespace std::chrono_literals;

constexpr char kUserInfoPath[] = "v1/user/info";

class ProfileCardTest : public HistoryTest {
 protected:
  void SetUp() override {
    HistoryTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so it has to be asked for here
    // before service_ is used.
    if (IsSkipped()) return;
    standin::ProfileRecord record;
    record.userId = "u-me";
    record.nickname = "演示用户";
    record.avatarUrl = service_->baseUrl() + "cdn/image/me.png";
    profile_ = std::make_unique<standin::ProfileStandin>(*service_, record);
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    contacts::closeProfileCard();
    uitest::settle();
    profile_.reset();
    HistoryTest::TearDown();
  }

  // The user's record as others see it.
  void putOwnRecord(bool vip, std::vector<std::string> medals, const std::string& registered) {
    proto::User2 user;
    user.set_userid("u-me");
    user.set_nickname("演示用户");
    user.set_avatarurl(service_->baseUrl() + "cdn/image/me.png");
    user.set_isvip(vip ? 1 : 0);
    user.set_onlineday(428);
    user.set_continuousonlineday(37);
    // An empty text leaves the field unset instead of set to "", which gives the test a record
    // without a registration time.
    if (!registered.empty()) user.set_registertimetext(registered);
    user.set_country("浙江省 杭州市");
    for (const auto& name : medals) user.add_medals()->set_name(name);
    info_->putUser(user);
  }

  // Must come before openAt, which uses rail_. The widget is managed, so box_ owns it once packed
  // and rail_ is a plain pointer that must not be deleted. Aligning it to the start keeps it at
  // its own size instead of stretched over the box.
  contacts::OwnProfileCard& showRail() {
    rail_ = Gtk::make_managed<contacts::OwnProfileCard>(*container_);
    rail_->set_halign(Gtk::ALIGN_START);
    rail_->set_valign(Gtk::ALIGN_START);
    box_->pack_start(*rail_, Gtk::PACK_SHRINK);
    rail_->show();
    uitest::settle();
    return *rail_;
  }

  // Gives null when no card is open. Tests call it again after turns of the loop instead of
  // keeping the pointer, since the card may have closed meanwhile.
  contacts::ProfileCard* card() {
    auto route = contacts::profileCardEntry();
    if (!route || !route->content()) return nullptr;
    return dynamic_cast<contacts::ProfileCard*>(uitest::findWidget(
        *route->content(), [](Gtk::Widget& w) { return dynamic_cast<contacts::ProfileCard*>(&w); }));
  }
  // Opens the card with the pointer at (x, y) of the window, once loaded.
  contacts::ProfileCard* openAt(int x, int y, bool waitLoaded = true) {
    int ox = 0, oy = 0;
    window_->window().get_window()->get_origin(ox, oy);
    // openCard takes screen coordinates, so the window's origin is added to the point asked for.
    rail_->openCard(ox + x, oy + y);
    uitest::settle();
    if (!card()) return nullptr;
    // With waitLoaded the loading blocks must be gone first. A card that closes during the wait
    // keeps the predicate false, so the caller gets null and not a dangling pointer.
    if (waitLoaded && !testsupport::runLoopUntil([&] { return card() && !card()->skeleton(); }))
      return nullptr;
    return card();
  }
  std::pair<int, int> topLeft(Gtk::Widget& w) {
    int x = 0, y = 0;
    w.translate_coordinates(window_->window(), 0, 0, x, y);
    return {x, y};
  }
  // The value beside a row's label.
  std::string valueBeside(Gtk::Widget& card, const std::string& label) {
    // The marker texts keep three outcomes apart: "<no row>" when the label is missing, "<no
    // value>" when its parent is not a box of exactly two children, and "" when the row is there
    // with an empty value.
    auto* key = uitest::findLabel(card, label);
    if (!key) return "<no row>";
    auto* row = dynamic_cast<Gtk::Box*>(key->get_parent());
    if (!row || row->get_children().size() != 2) return "<no value>";
    return dynamic_cast<Gtk::Label*>(row->get_children()[1])->get_text();
  }

  std::unique_ptr<standin::ProfileStandin> profile_;
  contacts::OwnProfileCard* rail_ = nullptr;
};

TEST_F(ProfileCardTest, NoRailAvatarWithoutTheUsersRecord) {
  // Scripted before the rail is shown, because showing it is what sends the request.
  profile_->scriptReply(kUserInfoPath, standin::Reply{.status = 500});
  auto& rail = showRail();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !service_->requestsTo(kUserInfoPath).empty(); }));
  // The request has arrived, but its answer may not have been handled. The 300 ms give an avatar
  // that should not appear the time to do so.
  testsupport::runLoopUntil([] { return false; }, 300ms);
  EXPECT_FALSE(rail.avatarShown());
  EXPECT_EQ(rail.get_child(), nullptr);
  // Even a direct call must open nothing without the user's record, and the check after it shows
  // that no user lookup was sent either.
  rail.openCard(100, 100);
  EXPECT_EQ(contacts::profileCardEntry(), nullptr);
  EXPECT_TRUE(info_->requestedIds(standin::InfoKind::user).empty());
}

TEST_F(ProfileCardTest, ThePressOnTheRailAvatarOpensTheCardAndTheLayerClosesIt) {
  putOwnRecord(true, {"早鸟", "内测用户"}, "2023-09-12");
  auto& rail = showRail();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rail.avatarShown(); }));
  EXPECT_EQ(rail.userId(), "u-me");
  EXPECT_EQ(rail.get_tooltip_text(), contacts::kOwnProfileTooltip);
  // No card has been opened yet, so this lookup comes from the rail itself, ahead of the press.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    const auto ids = info_->requestedIds(standin::InfoKind::user);
    return !ids.empty() && ids.back() == "u-me";
  }));
  uitest::settle();
  uitest::clickAt(rail, 10, 10);
  ASSERT_NE(contacts::profileCardEntry(), nullptr);
  // The labels below belong to the loaded card, so the loading blocks have to be gone before they
  // are searched for.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return card() && !card()->skeleton(); }));
  EXPECT_NE(uitest::findLabel(*card(), "ID：u-me"), nullptr);
  EXPECT_NE(uitest::findLabel(*card(), "演示用户"), nullptr);
  EXPECT_EQ(valueBeside(*card(), "在线天数"), "428");
  EXPECT_EQ(valueBeside(*card(), "连续在线"), "37");
  EXPECT_EQ(valueBeside(*card(), "注册时间"), "2023-09-12");
  EXPECT_EQ(valueBeside(*card(), "IP归属地"), "浙江省 杭州市");
  auto route = contacts::profileCardEntry();
  uitest::clickAt(*route->content(), 700, 600);  // on the layer, away from the card
  EXPECT_EQ(contacts::profileCardEntry(), nullptr);
}

TEST_F(ProfileCardTest, BadgeMedalsAndRegistrationTimeFollowTheRecord) {
  struct Case {
    bool vip;
    std::vector<std::string> medals;
    std::string registered;
  };
  showRail();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rail_->avatarShown(); }));
  // The two cases are opposites, and the full record comes first, so a badge or medal left over
  // from it would show up in the bare one.
  for (const Case& c : {Case{true, {"早鸟", "内测用户"}, "2023-09-12"}, Case{false, {}, ""}}) {
    SCOPED_TRACE(c.vip);
    putOwnRecord(c.vip, c.medals, c.registered);
    auto notifier = container_->get(chat::chatInfoProvider, "u-me");
    core::blockOn(notifier->loadChatInfo(proto::CT_P2P));
    contacts::ProfileCard* shown = openAt(60, 60);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->badgeShown(), c.vip);
    EXPECT_EQ(shown->medalsShown(), !c.medals.empty());
    for (const auto& medal : c.medals) EXPECT_NE(uitest::findLabel(*shown, medal), nullptr);
    // For the bare record this expects "", not "<no row>": the row stays and its value is empty.
    EXPECT_EQ(valueBeside(*shown, "注册时间"), c.registered);
    contacts::closeProfileCard();
    uitest::settle();
  }
}

TEST_F(ProfileCardTest, TheCardStandsAtThePointerAndStaysInTheWindow) {
  putOwnRecord(false, {"早鸟"}, "2023-09-12");
  showRail();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rail_->avatarShown(); }));
  const int width = window_->window().get_allocated_width();
  const int height = window_->window().get_allocated_height();
  struct Case {
    int x, y;
  };
  // The first point leaves room on both sides, the second is 20 pixels from the right edge and the
  // third 30 pixels from the bottom.
  for (const Case c : {Case{60, 70}, Case{width - 20, 90}, Case{120, height - 30}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    contacts::ProfileCard* shown = openAt(c.x, c.y);
    ASSERT_NE(shown, nullptr);
    // The expected x comes from the layer's own placing rule, which may move the card away from
    // the pointer near an edge. The y is expected to be the pointer's in all three cases, so the
    // card is not moved up even 30 pixels above the bottom.
    const int expectedX = chat::pointerCardOrigin(c.x, c.y, false, contacts::kProfileCardWidth, width).x;
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      return card() && topLeft(*card()) == std::make_pair(expectedX, c.y);
    })) << topLeft(*card()).first << "," << topLeft(*card()).second;
    // Whole where it fits below the pointer (the layer's fixed gives only minimum sizes).
    if (c.y < height / 2) {
      // The two upper points, at y 70 and 90, take this check; the one at height - 30 does not, as
      // the card has no room there to be whole.
      EXPECT_TRUE(testsupport::runLoopUntil([&] {
        Gtk::Widget* viewport = card() ? card()->get_parent()->get_parent() : nullptr;
        return viewport && viewport->get_allocated_height() >= card()->get_allocated_height();
      }));
    }
    contacts::closeProfileCard();
    uitest::settle();
  }
}

TEST_F(ProfileCardTest, PlaceholdersWhileLoadingThenTheAvatarOpensThePicture) {
  putOwnRecord(false, {}, "2023-09-12");
  // Set before the rail is shown, as the rail already asks for this record. The 800 ms keep the
  // answer away long enough to open the card in its loading state.
  info_->setDelay(standin::InfoKind::user, 800ms);
  showRail();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return rail_->avatarShown(); }));
  // Passing false matters: by default openAt waits until the loading blocks are gone, and there
  // would be nothing left to check.
  contacts::ProfileCard* shown = openAt(60, 60, false);
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->skeleton());
  EXPECT_EQ(shown->avatar(), nullptr);
  EXPECT_NE(uitest::findByClass(*shown, "sender-card-bone"), nullptr);
  // The same card goes on to load. It is looked up again from here on instead of through the
  // pointer taken before the wait.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return card() && !card()->skeleton(); }));
  ASSERT_NE(card()->avatar(), nullptr);
  card()->onProfileAvatarTap();
  uitest::settle();
  // The tap closes the card as well as opening the picture, so the viewer does not end up over an
  // open card.
  EXPECT_EQ(contacts::profileCardEntry(), nullptr);
  // The viewer is the dialog on top now.
  auto dialogs = ui::openDialogs(*box_);
  ASSERT_FALSE(dialogs.empty());
  EXPECT_NE(uitest::findWidget(*dialogs.back()->content(), [](Gtk::Widget& w) {
              return dynamic_cast<ui::ImageViewerPage*>(&w) != nullptr;
            }),
            nullptr);
}

}  // namespace
}  // namespace historytest
