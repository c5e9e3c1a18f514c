// The home registry: what features register reaches the frame's places, what nobody
// registered shows its placeholder, page lifetimes, the overlay stack and its focus.
#include "app/home/home_registry.h"

#include <gtkmm.h>

#include "app/home/home_frame.h"
#include "app/home/placeholders.h"
#include "app/nav/nav_state.h"
#include "app/nav/session_reset.h"
#include "tests/app/home_test_env.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/tap_area.h"
#include "ui/theme/palette.h"

namespace {

using app::HomeCover;
using app::PageLifetime;
using app::SelectTab;
using app::TabPage;

constexpr int kWidth = 1040;
constexpr int kHeight = 720;

// A page a feature would register: a label saying whose it is, and a counter of builds.
class FeaturePage : public Gtk::Box {
 public:
  explicit FeaturePage(const std::string& name) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    label_.set_text(name);
    button_.set_label(name + " 按钮");
    pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(button_, Gtk::PACK_SHRINK);
    show_all();
  }
  std::string name() const { return label_.get_text(); }
  Gtk::Button& button() { return button_; }

 private:
  Gtk::Label label_;
  Gtk::Button button_;
};

app::PageBuilder featurePage(const std::string& name, int* builds = nullptr) {
  return [name, builds](core::Container&) -> std::unique_ptr<Gtk::Widget> {
    if (builds) ++*builds;
    return std::make_unique<FeaturePage>(name);
  };
}

// What a place shows: a feature page's name, a placeholder's label.
std::string shown(Gtk::Widget* page) {
  if (auto* feature = dynamic_cast<FeaturePage*>(page)) return feature->name();
  if (auto* placeholder = dynamic_cast<app::PlaceholderPage*>(page)) {
    return "placeholder " + placeholder->title();
  }
  return page ? "(other)" : "(none)";
}

class HomeRegistryTest : public apptest::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    app::detail::clearHomeRegistry();
  }
  void TearDown() override {
    HomeTest::TearDown();
    window_.reset();
    app::detail::clearHomeRegistry();
  }

  // The frame inside a shown window, for focus and pictures.
  app::HomeFrame& startFrameInWindow() {
    auto& frame = startFrame();
    window_ = std::make_unique<uitest::TestWindow>(kWidth, kHeight);
    window_->setContent(frame);
    return frame;
  }

  void selectTab(SelectTab tab) { app::selectHomeTab(*container_, tab); }
  void openCover(HomeCover cover) { container_->get(app::homeCoverProvider)->set(cover); }

  std::unique_ptr<uitest::TestWindow> window_;
};

TEST_F(HomeRegistryTest, EachPlaceShowsWhatIsRegisteredElseItsPlaceholder) {
  app::registerTabPage(TabPage::contacts, featurePage("通讯录页"));
  app::registerCoverPage(HomeCover::post, featurePage("帖子页"));
  app::registerEndDrawerPage(app::kChatInfoDrawer, featurePage("聊天信息页"));
  app::registerOverlay("callBanner", featurePage("来电横幅"));
  auto& frame = startFrame();

  const std::pair<SelectTab, const char*> tabs[] = {{SelectTab::contact, "通讯录页"},
                                                    {SelectTab::bot, "placeholder 机器人"}};
  for (auto [tab, expected] : tabs) {
    selectTab(tab);
    EXPECT_EQ(shown(frame.tabPage()), expected);
  }
  const std::pair<HomeCover, const char*> covers[] = {{HomeCover::post, "帖子页"},
                                                      {HomeCover::file, "placeholder 文件传输"},
                                                      {HomeCover::none, "(none)"}};
  for (auto [cover, expected] : covers) {
    openCover(cover);
    EXPECT_EQ(shown(frame.coverPage()), expected);
  }
  const std::pair<std::string, const char*> drawers[] = {
      {app::kChatInfoDrawer, "聊天信息页"}, {"groupMembers", "placeholder groupMembers"}};
  for (const auto& [key, expected] : drawers) {
    frame.openEndDrawer(key);
    EXPECT_EQ(shown(frame.endDrawerPage()), expected);
  }
  EXPECT_TRUE(app::showHomeOverlay("callBanner"));
  EXPECT_TRUE(app::showHomeOverlay("screenPicker"));
  EXPECT_EQ(shown(frame.overlays().overlay("callBanner")), "来电横幅");
  EXPECT_EQ(shown(frame.overlays().overlay("screenPicker")), "placeholder screenPicker");
}

TEST_F(HomeRegistryTest, DashboardEntriesComeInOrderAndRunTheirActions) {
  std::vector<std::string> ran;
  auto entry = [&](std::string key, int order, std::string label) {
    return app::DashboardEntry{key, order, "", std::move(label),
                               [&ran, key](core::Container&, Gtk::Window*) { ran.push_back(key); }};
  };
  app::registerDashboardEntry(entry("settings", 70, "设置"));
  app::registerDashboardEntry(entry("avatar", 10, "修改头像"));
  app::registerDashboardEntry(entry("nickname", 10, "修改昵称"));

  std::vector<std::string> labels;
  for (const auto& e : app::dashboardEntries()) labels.push_back(e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"修改头像", "修改昵称", "设置"}));

  for (const auto& e : app::dashboardEntries()) {
    if (e.key == "settings") e.action(*container_, nullptr);
  }
  EXPECT_EQ(ran, std::vector<std::string>{"settings"});
  // With no dashboard page registered, the tab shows its plain placeholder.
  auto& frame = startFrame();
  selectTab(SelectTab::dashboard);
  EXPECT_EQ(shown(frame.tabPage()), "placeholder 仪表盘");
}

TEST_F(HomeRegistryTest, RegisteringAKeyTwiceNamesBothCallers) {
  const int first = __LINE__ + 1;
  app::registerCoverPage(HomeCover::bot, featurePage("机器人详情页"));
  const int again = __LINE__ + 2;
  try {
    app::registerCoverPage(HomeCover::bot, featurePage("另一个"));
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("机器人详情"), std::string::npos) << what;
    EXPECT_NE(what.find("tests/app/home/home_registry_test.cc:" + std::to_string(first)),
              std::string::npos)
        << what;
    EXPECT_NE(what.find("tests/app/home/home_registry_test.cc:" + std::to_string(again)),
              std::string::npos)
        << what;
  }
  // Every place refuses a second entry for a key; other keys are still free.
  const auto noAction = [](core::Container&, Gtk::Window*) {};
  app::registerTabPage(TabPage::bots, featurePage("a"));
  app::registerEndDrawerPage("members", featurePage("a"));
  app::registerOverlay("banner", featurePage("a"));
  app::registerDashboardEntry({"about", 1, "", "关于我们", noAction});
  EXPECT_THROW(app::registerTabPage(TabPage::bots, featurePage("b")), std::logic_error);
  EXPECT_THROW(app::registerEndDrawerPage("members", featurePage("b")), std::logic_error);
  EXPECT_THROW(app::registerOverlay("banner", featurePage("b")), std::logic_error);
  EXPECT_THROW(app::registerDashboardEntry({"about", 2, "", "关于", noAction}), std::logic_error);
  EXPECT_NO_THROW(app::registerTabPage(TabPage::community, featurePage("b")));
  // One install run twice is not two callers: the line's newer entry replaces its older.
  for (const char* name : {"旧", "新"}) app::registerTabPage(TabPage::dashboard, featurePage(name));
  auto& frame = startFrame();
  selectTab(SelectTab::dashboard);
  EXPECT_EQ(shown(frame.tabPage()), "新");
  EXPECT_NE(app::registeredOverlay("banner"), nullptr);
}

TEST_F(HomeRegistryTest, ACoverOpenedAndClosedIsFreed) {
  app::registerCoverPage(HomeCover::post, featurePage("帖子页"));
  auto& frame = startFrame();
  openCover(HomeCover::post);
  ASSERT_NE(frame.coverPage(), nullptr);
  uitest::FreedWatch watch(*frame.coverPage());
  // The cover closes itself from its own button, as cover pages do.
  auto* page = static_cast<FeaturePage*>(frame.coverPage());
  page->button().signal_clicked().connect([&] { openCover(HomeCover::none); });
  page->button().clicked();
  EXPECT_EQ(frame.coverPage(), nullptr);
  testsupport::drainLoop();
  EXPECT_TRUE(watch.freed());

  // A tab page that is not kept goes as well when its tab is left; so does a drawer page
  // once the drawer is shut.
  app::registerTabPage(TabPage::contacts, featurePage("通讯录页"));
  selectTab(SelectTab::contact);
  uitest::FreedWatch tabWatch(*frame.tabPage());
  frame.openEndDrawer();
  uitest::FreedWatch drawerWatch(*frame.endDrawerPage());
  selectTab(SelectTab::bot);
  frame.closeEndDrawer();
  testsupport::drainLoop();
  EXPECT_TRUE(tabWatch.freed());
  EXPECT_TRUE(drawerWatch.freed());
  EXPECT_EQ(frame.endDrawerPage(), nullptr);
}

TEST_F(HomeRegistryTest, AKeptPageSurvivesTabSwitchesButNotASignOut) {
  int builds = 0;
  app::registerTabPage(TabPage::messages, featurePage("消息页", &builds), PageLifetime::keep);
  auto& frame = startFrame();
  Gtk::Widget* first = frame.tabPage();
  ASSERT_EQ(shown(first), "消息页");
  uitest::FreedWatch watch(*first);

  for (SelectTab tab :
       {SelectTab::contact, SelectTab::home, SelectTab::dashboard, SelectTab::home}) {
    selectTab(tab);
    testsupport::drainLoop();
  }
  EXPECT_EQ(frame.tabPage(), first);
  EXPECT_EQ(builds, 1);
  EXPECT_FALSE(watch.freed());

  // Kept across a new frame of the same session too (the frame goes with a kept page shown).
  frame_.reset();
  auto& again = startFrame();
  EXPECT_EQ(again.tabPage(), first);
  EXPECT_EQ(builds, 1);

  // Sign-out: the session reset drops it, and the next session's frame builds a new one.
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  frame_.reset();
  testsupport::drainLoop();
  EXPECT_TRUE(watch.freed());
  auto& next = startFrame();
  EXPECT_EQ(shown(next.tabPage()), "消息页");
  EXPECT_EQ(builds, 2);
}

TEST_F(HomeRegistryTest, TheResetDropsAKeptPageThatWaitsOffScreen) {
  int builds = 0;
  app::registerTabPage(TabPage::messages, featurePage("消息页", &builds), PageLifetime::keep);
  auto& frame = startFrame();
  uitest::FreedWatch watch(*frame.tabPage());
  selectTab(SelectTab::contact);  // the messages page waits in the kept pages
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  testsupport::drainLoop();
  EXPECT_TRUE(watch.freed());
  selectTab(SelectTab::home);
  EXPECT_EQ(builds, 2);
}

Gtk::Widget* focusOf(uitest::TestWindow& window) { return window.window().get_focus(); }

bool focusInside(uitest::TestWindow& window, Gtk::Widget* overlay) {
  Gtk::Widget* focus = focusOf(window);
  return overlay && focus && (focus == overlay || focus->is_ancestor(*overlay));
}

TEST_F(HomeRegistryTest, OverlaysStackAndTheTopOneHasTheFocus) {
  app::registerTabPage(TabPage::messages, featurePage("消息页"));
  app::registerOverlay("callBanner", [](core::Container&) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<FeaturePage>("来电横幅");
    page->set_valign(Gtk::ALIGN_START);
    return page;
  });
  app::registerOverlay("callWindow", featurePage("通话窗口"));
  auto& frame = startFrameInWindow();
  auto& tabButton = static_cast<FeaturePage*>(frame.tabPage())->button();
  tabButton.grab_focus();
  ASSERT_EQ(focusOf(*window_), &tabButton);

  app::showHomeOverlay("callBanner");
  app::showHomeOverlay("callWindow");
  auto& layer = frame.overlays();
  EXPECT_EQ(layer.keys(), (std::vector<std::string>{"callBanner", "callWindow"}));
  EXPECT_TRUE(focusInside(*window_, layer.overlay("callWindow")));

  // Raising the lower one puts it on top with the focus; showing a shown key raises it too.
  app::raiseHomeOverlay("callBanner");
  EXPECT_EQ(layer.keys(), (std::vector<std::string>{"callWindow", "callBanner"}));
  EXPECT_TRUE(focusInside(*window_, layer.overlay("callBanner")));
  app::showHomeOverlay("callWindow");
  EXPECT_EQ(layer.keys(), (std::vector<std::string>{"callBanner", "callWindow"}));
  EXPECT_TRUE(focusInside(*window_, layer.overlay("callWindow")));

  // Removing the top one gives the focus back to the one below, then to the page.
  uitest::FreedWatch watch(*layer.overlay("callWindow"));
  app::removeHomeOverlay("callWindow");
  EXPECT_TRUE(focusInside(*window_, layer.overlay("callBanner")));
  app::removeHomeOverlay("callBanner");
  EXPECT_EQ(focusOf(*window_), &tabButton);
  EXPECT_TRUE(layer.keys().empty());
  testsupport::drainLoop();
  EXPECT_TRUE(watch.freed());

  // Overlays outlive the page under them.
  app::showHomeOverlay("callBanner");
  selectTab(SelectTab::contact);
  openCover(HomeCover::post);
  EXPECT_NE(layer.overlay("callBanner"), nullptr);

  // Without a home frame on screen there is nothing to lay an overlay over.
  window_->window().remove();
  frame_.reset();
  EXPECT_FALSE(app::showHomeOverlay("callBanner"));
}

// Pictures for people to look at: a registered tab page, and an overlay over the frame.
TEST_F(HomeRegistryTest, Screenshots) {
  app::registerTabPage(TabPage::contacts, [](core::Container&) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    page->set_border_width(24);
    auto* title = Gtk::make_managed<Gtk::Label>("通讯录（已注册的标签页）");
    title->set_halign(Gtk::ALIGN_START);
    page->pack_start(*title, Gtk::PACK_SHRINK);
    for (const char* name : {"张三", "李四", "王五"}) {
      auto* row = Gtk::make_managed<Gtk::Button>(name);
      row->set_halign(Gtk::ALIGN_START);
      page->pack_start(*row, Gtk::PACK_SHRINK);
    }
    page->show_all();
    return page;
  });
  app::registerOverlay("callWindow", [](core::Container&) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<Gtk::Frame>();
    page->set_halign(Gtk::ALIGN_END);
    page->set_valign(Gtk::ALIGN_END);
    page->set_margin_end(24);
    page->set_margin_bottom(24);
    page->set_size_request(280, 160);
    page->override_background_color(Gdk::RGBA("#334155"));
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    box->set_border_width(16);
    auto* label = Gtk::make_managed<Gtk::Label>("通话中 00:42");
    label->override_color(Gdk::RGBA("#ffffff"));
    box->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
    box->pack_start(*Gtk::make_managed<Gtk::Button>("挂 断"), Gtk::PACK_SHRINK);
    page->add(*box);
    page->show_all();
    return page;
  });
  auto& frame = startFrameInWindow();
  selectTab(SelectTab::contact);
  window_->settle();
  const std::string tab = uitest::writeSnapshot(frame, "home/registered_tab", 0xFFFFFFFF);
  EXPECT_TRUE(Glib::file_test(tab, Glib::FILE_TEST_EXISTS));

  const ui::Argb before = uitest::pixelAt(frame, kWidth - 150, kHeight - 160, 0xFFFFFFFF);
  app::showHomeOverlay("callWindow");
  window_->settle();
  const std::string overlay = uitest::writeSnapshot(frame, "home/overlay_over_frame", 0xFFFFFFFF);
  EXPECT_TRUE(Glib::file_test(overlay, Glib::FILE_TEST_EXISTS));
  // The overlay's own dark background sits in the bottom right corner, over the tab page.
  EXPECT_EQ(before, 0xFFFFFFFFu);
  EXPECT_EQ(uitest::pixelAt(frame, kWidth - 150, kHeight - 160, 0xFFFFFFFF), 0xFF334155u);
}

}  // namespace
