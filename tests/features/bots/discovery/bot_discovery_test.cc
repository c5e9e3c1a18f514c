// The bot tab: the carousel's own pace and its end after a drag, the new bots' grid, where
// banners and cards lead, and the lists asked again on every visit.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include "core/async/manual_clock.h"
#include "app/home/home_registry.h"
#include "features/bots/bot_discovery_api.h"
#include "features/bots/install.h"
#include "features/bots/views/bot_detail_page.h"
#include "features/bots/views/bot_discovery_carousel.h"
#include "features/bots/views/bot_discovery_page.h"
#include "tests/features/bots/discovery/discovery_env.h"
#include "ui/common/tap_area.h"

namespace {

using namespace std::chrono_literals;
using bots::BotDiscoveryPage;

// The tests rely on typ to choose the target: 1 opens the bot in targetId, 2 opens targetUrl, and
// 3 leads nowhere even when both are filled.
nlohmann::json banner(int typ, const std::string& targetId, const std::string& targetUrl,
                      const std::string& title) {
  return {{"imageUrl", ""},      {"title", title},         {"introduction", title + "的介绍"},
          {"typ", typ},          {"targetId", targetId},   {"targetUrl", targetUrl}};
}

// Events delivered through GTK's own dispatch (capture phase, gestures), from the mouse.
void carouselEvent(Gtk::Widget& target, GdkEventType type, double x, guint state = 0) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = target.get_window()->gobj();
  int ox = 0, oy = 0;
  // The root position is the window's origin plus the local position: with the origin at 40 and x
  // at 100, x_root is 140. Both have to move together, as for a real pointer.
  gdk_window_get_origin(window, &ox, &oy);
  const double y = 100;
  if (type == GDK_MOTION_NOTIFY) {
    // The event owns a reference to its window, which gdk_event_free gives back, so one has to be
    // taken here.
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.x = x;
    event->motion.y = y;
    event->motion.x_root = ox + x;
    event->motion.y_root = oy + y;
    event->motion.state = state;
    event->motion.time = GDK_CURRENT_TIME;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.button = GDK_BUTTON_PRIMARY;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = ox + x;
    event->button.y_root = oy + y;
    event->button.state = state;
    event->button.time = GDK_CURRENT_TIME;
  }
  // GTK's gestures look at the device of an event, so a hand-made one needs it set before it is
  // dispatched.
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// Sends one smooth horizontal scroll event through GTK's dispatch. A last event with stop set and
// no distance tells the receiver that the fingers have left the touchpad.
void touchpadScroll(Gtk::Widget& target, double dx, bool stop) {
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  event->scroll.window = GDK_WINDOW(g_object_ref(target.get_window()->gobj()));
  event->scroll.direction = GDK_SCROLL_SMOOTH;
  event->scroll.delta_x = dx;
  event->scroll.delta_y = 0;
  event->scroll.x = 100;
  event->scroll.y = 100;
  event->scroll.is_stop = stop;
  event->scroll.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, pointer);
  gdk_event_set_source_device(event, pointer);
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// A visit to the tab is what triggers its three requests, so the tests set the service's answers
// first, then call openTab and wait with loaded.
class BotDiscoveryTest : public botstest::DiscoveryEnv {
 protected:
  // Leaves the tab first, as the home frame does, so the lists are asked again.
  BotDiscoveryPage* openTab() {
    clearPage();
    auto* page = show(Gtk::make_managed<BotDiscoveryPage>(*container_));
    return page;
  }
  // Waits until none of the three lists is loading any more; an error counts as finished too.
  // Tests without banners pass false, because no carousel is built then and the wait would run
  // out.
  bool loaded(BotDiscoveryPage* page, bool banners = true) {
    return waitFor([this, page, banners] {
      auto holder = [this](const auto& p) { return container_->get(p)->state().phase; };
      return holder(bots::newBotsProvider) != core::AsyncPhase::loading &&
             holder(bots::recommendedBotsProvider) != core::AsyncPhase::loading &&
             holder(bots::botBannersProvider) != core::AsyncPhase::loading &&
             (!banners || page->carousel() != nullptr);
    });
  }
};

TEST_F(BotDiscoveryTest, NewBotsFillFourColumnsRowByRow) {
  struct Case {
    int bots;
    int rows;
    int empty;
  };
  // Rows are the bots divided by four, rounded up, and the empty cells fill the last row: 9 bots
  // need 3 rows and leave 3 * 4 - 9 = 3 cells empty, 4 fill one row exactly, and 0 make no row at
  // all.
  for (const Case c : {Case{9, 3, 3}, Case{0, 0, 0}, Case{4, 1, 0}}) {
    discovery_->setNewBots(botstest::discoveryBots(c.bots));
    BotDiscoveryPage* page = openTab();
    ASSERT_TRUE(loaded(page, false)) << c.bots;
    // The list's state can be ready before the cards are built, so the cards are waited for
    // separately.
    ASSERT_TRUE(waitFor([&] { return page->newBotCards().size() == static_cast<size_t>(c.bots); }));
    EXPECT_EQ(page->newBotRows(), c.rows) << c.bots;
    EXPECT_EQ(page->emptyCells(), c.empty) << c.bots;
    if (c.bots == 9) {
      // The lone bot of the last row is as wide as the cells above it, in the first column.
      const auto first = page->newBotCards()[0]->get_allocation();
      const auto last = page->newBotCards()[8]->get_allocation();
      EXPECT_EQ(last.get_width(), first.get_width());
      EXPECT_EQ(last.get_x(), first.get_x());
      EXPECT_GT(last.get_y(), first.get_y());
      // Four cells are narrower than the grid, which leaves room for the gaps between the columns.
      EXPECT_LT(first.get_width() * 4, page->newBotsGrid()->get_allocated_width());
    }
  }
}

TEST_F(BotDiscoveryTest, TheCarouselAdvancesEveryThreeSecondsUntilDragged) {
  // The manual clock has to be in place before the page is built, so that the carousel's timers
  // run on it and time moves by advance alone.
  core::ScopedManualClock clock;
  discovery_->setBanners({banner(3, "", "", "甲"), banner(3, "", "", "乙"), banner(3, "", "", "丙")});
  BotDiscoveryPage* page = openTab();
  ASSERT_TRUE(loaded(page));
  bots::BotBannerCarousel* carousel = page->carousel();
  ASSERT_EQ(carousel->count(), 3);
  EXPECT_EQ(carousel->currentIndex(), 0);
  EXPECT_DOUBLE_EQ(carousel->pageScale(0), 1.0);
  EXPECT_DOUBLE_EQ(carousel->pageScale(1), bots::kBannerNeighbourScale);
  EXPECT_DOUBLE_EQ(carousel->pageScale(2), bots::kBannerNeighbourScale) << "the loop: left of 0";

  clock.advance(2999ms);
  EXPECT_EQ(carousel->currentIndex(), 0);
  clock.advance(1ms);
  EXPECT_EQ(carousel->currentIndex(), 1);
  // A page change takes 300 ms, so after 150 ms the new banner is somewhere between the small and
  // the full size.
  clock.advance(150ms);
  EXPECT_GT(carousel->pageScale(1), bots::kBannerNeighbourScale) << "half way";
  EXPECT_LT(carousel->pageScale(1), 1.0);
  clock.advance(150ms);
  EXPECT_DOUBLE_EQ(carousel->pageScale(1), 1.0);
  // 150 + 150 + 2700 makes 3000 ms since the last change: the interval counts from the start of a
  // change and not from the end of its animation.
  clock.advance(2700ms);
  EXPECT_EQ(carousel->currentIndex(), 2);
  clock.advance(3000ms);
  EXPECT_EQ(carousel->currentIndex(), 0) << "after the last comes the first";
  // Lets the last change finish, so that the drag starts from a banner at rest.
  clock.advance(300ms);

  // A drag of most of a page to the left moves on by one and ends the advancing.
  const int width = carousel->get_allocated_width();
  ASSERT_GT(width, 100);
  // Negative is to the left. With a carousel 500 pixels wide this moves it by 280.
  carousel->dragBy(-0.8 * width * 0.7);
  carousel->endDrag();
  clock.advance(300ms);
  EXPECT_EQ(carousel->currentIndex(), 1);
  EXPECT_FALSE(carousel->autoplay());
  // Four full intervals pass without a change, so the drag has ended the advancing for good and
  // not just delayed it.
  clock.advance(12000ms);
  EXPECT_EQ(carousel->currentIndex(), 1);
}

TEST_F(BotDiscoveryTest, TheMouseAndTheTouchpadDragTheBanners) {
  core::ScopedManualClock clock;
  // These banners lead to bots, unlike those of the test before, so a drag taken for a tap would
  // show up as an open cover.
  discovery_->setBanners({banner(1, "b1", "", "甲"), banner(1, "b2", "", "乙"), banner(1, "b3", "", "丙")});
  BotDiscoveryPage* page = openTab();
  ASSERT_TRUE(loaded(page));
  bots::BotBannerCarousel* carousel = page->carousel();
  const double pageWidth = carousel->get_allocated_width() * bots::kBannerViewport;
  ASSERT_GT(pageWidth, 100);

  // A mouse drag of most of a page to the left shows the next banner; its release is no tap.
  const double startX = carousel->get_allocated_width() / 2.0;
  carouselEvent(*carousel, GDK_BUTTON_PRESS, startX);
  // The drag comes in six steps of a tenth of a page, as a hand would move, and not in one jump.
  // With a page of 400 pixels that is 40 each and 240 in all.
  for (int step = 1; step <= 6; ++step) {
    carouselEvent(*carousel, GDK_MOTION_NOTIFY, startX - pageWidth * 0.1 * step, GDK_BUTTON1_MASK);
  }
  // GDK reports the buttons as they were before the event, so the release still carries the
  // pressed button.
  carouselEvent(*carousel, GDK_BUTTON_RELEASE, startX - pageWidth * 0.6, GDK_BUTTON1_MASK);
  uitest::settle();
  clock.advance(300ms);
  EXPECT_EQ(carousel->currentIndex(), 1);
  EXPECT_FALSE(carousel->autoplay());
  EXPECT_EQ(cover(), app::HomeCover::none) << "the end of a drag opens nothing";

  // Two fingers on the touchpad, to the right: back to the first.
  touchpadScroll(*carousel, -pageWidth * 0.3 / 30, false);
  // The distance is split over two events, so the carousel has to add them up. With a page 300
  // pixels wide each one has a delta of -3.
  touchpadScroll(*carousel, -pageWidth * 0.3 / 30, false);
  // The end of the scroll is what lets the carousel settle on a banner, like the release of the
  // mouse button above.
  touchpadScroll(*carousel, 0, true);
  clock.advance(300ms);
  EXPECT_EQ(carousel->currentIndex(), 0);
  // Three intervals go by without a change, so the scroll has not started the advancing again.
  clock.advance(9000ms);
  EXPECT_EQ(carousel->currentIndex(), 0);
}

TEST_F(BotDiscoveryTest, BannersLeadToABotALinkOrNowhere) {
  // Covers each way a banner can go: a bot, a web page, a link inside the app, a type that leads
  // nowhere although both targets are filled, and a bot banner without an id.
  discovery_->setBanners({banner(1, "b7", "", "机器人"),
                          banner(2, "", "https://example.com/a", "网页"),
                          banner(2, "", "liqiao://post-detail?id=77", "帖子"),
                          banner(3, "b8", "https://example.com/b", "其他"),
                          banner(1, "", "", "空")});
  BotDiscoveryPage* page = openTab();
  ASSERT_TRUE(loaded(page));
  auto tap = [&](int index) {
    auto* area = dynamic_cast<ui::TapArea*>(page->carousel()->pages()[index]);
    ASSERT_NE(area, nullptr);
    // Activating the area runs its tap action without a pointer, so banners that are not in the
    // middle of the carousel can be tried as well.
    area->activate();
    uitest::settle();
  };
  tap(0);
  EXPECT_EQ(cover(), app::HomeCover::bot);
  EXPECT_EQ(coverArgs(), (app::CoverArgs{{"botId", "b7"}}));
  // Closed again by hand, so that the next tap starts from no cover and its own effect can be
  // seen.
  container_->get(app::homeCoverProvider)->set(app::HomeCover::none);

  tap(1);
  ASSERT_TRUE(waitFor([&] { return !launched_.empty(); }));
  EXPECT_EQ(launched_, std::vector<std::string>{"https://example.com/a"});
  EXPECT_EQ(cover(), app::HomeCover::none);

  // The app's own scheme is handled inside: the post cover, no browser.
  tap(2);
  ASSERT_TRUE(waitFor([&] { return cover() == app::HomeCover::post; }));
  // The id from the link's query arrives as a number; the text "77" would not compare equal here.
  EXPECT_EQ(coverArgs()["postId"], 77);
  container_->get(app::homeCoverProvider)->set(app::HomeCover::none);

  tap(3);
  tap(4);
  // Opening a link does not finish within the tap, so the loop runs a little before the absence of
  // any effect is checked.
  testsupport::runLoopUntil([] { return false; }, 200ms);
  EXPECT_EQ(cover(), app::HomeCover::none);
  EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(BotDiscoveryTest, CardsAndDetailOpenTheDetailPageNeverTheChat) {
  // The second bot has an empty id, for the last step of this test.
  discovery_->setNewBots({botstest::discoveryBot("n1", "新机器人"), botstest::discoveryBot("", "无编号")});
  discovery_->setRecommended(nlohmann::json::array({botstest::discoveryBot("r1", "推荐机器人")}));
  BotDiscoveryPage* page = openTab();
  ASSERT_TRUE(loaded(page, false));
  ASSERT_TRUE(waitFor([&] { return page->recommendedCards().size() == 1 && page->newBotCards().size() == 2; }));
  EXPECT_NE(uitest::findLabel(*page, "推荐机器人"), nullptr);

  uitest::clickMiddle(*page->newBotCards()[0]);
  uitest::settle();
  EXPECT_EQ(cover(), app::HomeCover::bot);
  EXPECT_EQ(coverArgs(), (app::CoverArgs{{"botId", "n1"}}));
  container_->get(app::homeCoverProvider)->set(app::HomeCover::none);

  click(*page->recommendedCards()[0], "详情");
  uitest::settle();
  EXPECT_EQ(cover(), app::HomeCover::bot);
  EXPECT_EQ(coverArgs(), (app::CoverArgs{{"botId", "r1"}}));
  container_->get(app::homeCoverProvider)->set(app::HomeCover::none);
  // The arguments are emptied as well as the cover, so nothing of the previous bot is left when
  // the card without an id is tried.
  container_->get(app::homeCoverArgsProvider)->set(app::CoverArgs::object());

  // A card without an id opens nothing.
  uitest::clickMiddle(*page->newBotCards()[1]);
  uitest::settle();
  EXPECT_EQ(cover(), app::HomeCover::none);
  EXPECT_TRUE(opened_.empty()) << "no chat opened";
  EXPECT_TRUE(service_->requestsTo("v1/conversation/sort-change").empty());
}

TEST_F(BotDiscoveryTest, FailuresLeaveTheirSectionEmptyAndEveryVisitAsksAgain) {
  discovery_->setNewBots(botstest::discoveryBots(3));
  discovery_->setRecommended(botstest::discoveryBots(2));
  // Two failures with different results: a failed HTTP request puts its list into the error phase,
  // while a refusal with code 0 counts as a valid, empty list. On the page both look the same, an
  // empty section without a message.
  discovery_->failHttp(standin::kNewBotsEndpoint);
  discovery_->refuse(standin::kBotRecommendEndpoint, 0, "不可用");
  BotDiscoveryPage* page = openTab();
  ASSERT_TRUE(loaded(page, false));
  EXPECT_EQ(container_->get(bots::newBotsProvider)->state().phase, core::AsyncPhase::error);
  EXPECT_EQ(page->newBotsGrid(), nullptr);
  EXPECT_EQ(container_->get(bots::recommendedBotsProvider)->state().phase, core::AsyncPhase::value);
  EXPECT_TRUE(page->recommendedCards().empty());
  EXPECT_EQ(page->carousel(), nullptr) << "no banners";
  EXPECT_TRUE(toasts().empty()) << "the user sees no message";

  // Leaving drops the lists; the next visit asks all three again.
  clearPage();
  // The lists live as long as a page uses them. Were one kept after leaving, the next visit would
  // show the old state and the request counts below would stay at 1.
  EXPECT_FALSE(container_->contains(bots::newBotsProvider.name()));
  EXPECT_FALSE(container_->contains(bots::botBannersProvider.name()));
  discovery_->clearFailures();
  page = openTab();
  ASSERT_TRUE(loaded(page, false));
  ASSERT_TRUE(waitFor([&] { return page->newBotCards().size() == 3 && page->recommendedCards().size() == 2; }));
  for (const char* path : {standin::kNewBotsEndpoint, standin::kBotRecommendEndpoint, standin::kBannerEndpoint}) {
    // Two visits make two requests for each list, so the failed first answer is neither kept nor
    // repeated within a visit.
    EXPECT_EQ(service_->requestsTo(path).size(), 2u) << path;
    EXPECT_TRUE(service_->requestsTo(path)[0].body.empty()) << path;
  }
}

TEST_F(BotDiscoveryTest, TheHomeFrameShowsTheTabAndTheCoverFromTheFeaturesInstall) {
  // Registers the pages as the application does at its start, so this test covers the link between
  // the feature and the home frame and not just the pages themselves.
  bots::install();
  const app::RegisteredPage* tab = app::registeredTabPage(app::TabPage::bots);
  const app::RegisteredPage* cover = app::registeredCoverPage(app::HomeCover::bot);
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(cover, nullptr);
  EXPECT_EQ(tab->lifetime, app::PageLifetime::dropOnLeave) << "a visit asks the lists again";
  std::unique_ptr<Gtk::Widget> tabPage = tab->build(*container_);
  std::unique_ptr<Gtk::Widget> coverPage = cover->build(*container_);
  EXPECT_NE(dynamic_cast<BotDiscoveryPage*>(tabPage.get()), nullptr);
  EXPECT_NE(dynamic_cast<bots::BotDetailPage*>(coverPage.get()), nullptr);
  // The pages are destroyed before the registry that built them is emptied. Clearing it keeps
  // these entries from reaching other tests in the same process.
  tabPage.reset();
  coverPage.reset();
  app::detail::clearHomeRegistry();
}

// A refusal gives an empty list, while an answer that cannot be read throws: empty text, a value
// that is not an array, or a missing key. This is what separates the empty section in the value
// phase from the one in the error phase.
TEST(BotListDecoding, KeyOfASuccessOrNothing) {
  EXPECT_EQ(bots::decodeBotList(R"({"code":1,"data":{"bots":[{"chatId":"a"}]}})", "bots").size(), 1u);
  EXPECT_TRUE(bots::decodeBotList(R"({"code":0,"msg":"x"})", "bots").empty());
  EXPECT_THROW(bots::decodeBotList("", "bots"), std::runtime_error);
  EXPECT_THROW(bots::decodeBotList(R"({"code":1,"data":{"bots":{}}})", "bots"), std::runtime_error);
  EXPECT_THROW(bots::decodeBotList(R"({"code":1,"data":{}})", "banners"), std::runtime_error);
}

TEST_F(BotDiscoveryTest, Snapshots) {
  discovery_->setNewBots(botstest::discoveryBots(9));
  discovery_->setRecommended(botstest::discoveryBots(5));
  // Two banners are enough to show a neighbour beside the current one.
  discovery_->setBanners({banner(1, "b1", "", "诗词助手上线"), banner(3, "", "", "敬请期待")});
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    // openTab drops the page of the previous theme first, so the second picture comes from a page
    // that was built and loaded anew.
    BotDiscoveryPage* page = openTab();
    ASSERT_TRUE(loaded(page));
    ASSERT_TRUE(waitFor([&] { return page->newBotCards().size() == 9; }));
    testsupport::runLoopUntil([] { return false; }, 300ms);
    snap(*page, std::string("discovery_") + (mode == ui::ChatThemeMode::light ? "light" : "dark"));
  }
}

}  // namespace
