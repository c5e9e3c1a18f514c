#include "app/root/root_app.h"

#include <glib/gi18n.h>

#include <vector>

#include "app/nav/nav_state.h"
#include "app/root/toolkit_setup.h"
#include "app/shell/home_scope.h"
#include "app/shell/home_shell.h"
#include "app/toast/toast.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"
#include "tests/app/home_test_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/theme_css.h"
#include "ui/theme/theme_mode.h"

namespace {

using ui::ChatThemeMode;

// A root view on its own container, with a window-manager channel that records the
// brightness it is sent, and a page of pure primary colour as its home page.
class RootAppTest : public apptest::HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    wm_ = std::make_unique<engine::MethodChannel>(messenger_, "window_manager",
                                                  engine::Side::Platform);
    wm_->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "setBrightness")
            brightness_.push_back(call.arguments["brightness"].asString());
          r->success();
        });
  }
  void TearDown() override {
    window_.reset();
    root_ = nullptr;
    wm_.reset();
    core::setPlatformMessenger(nullptr);
    ui::applyPalette(ChatThemeMode::light);
    HomeTest::TearDown();
  }

  void storeMode(std::optional<int> index) {
    if (index) {
      core::preferencesStore()->setInt(ui::kDarkModeKey, *index);
    } else {
      core::preferencesStore()->remove(ui::kDarkModeKey);
    }
  }

  // Shows the root view in a real window of the given size.
  app::RootApp& show(app::RootApp::HomePageBuilder home = {}, int width = 400, int height = 300) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    root_ = Gtk::manage(new app::RootApp(*container_, std::move(home)));
    window_->add(*root_);
    window_->show_all();
    testsupport::runLoopUntil([&] { return root_->get_mapped(); });
    testsupport::drainLoop();
    return *root_;
  }

  // The last brightness the window-manager channel received.
  std::string lastBrightness() {
    testsupport::drainLoop();
    return brightness_.empty() ? "(none)" : brightness_.back();
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<engine::MethodChannel> wm_;
  std::vector<std::string> brightness_;
  std::unique_ptr<Gtk::Window> window_;
  app::RootApp* root_ = nullptr;
};

TEST_F(RootAppTest, StoredDarkModeStartsDark) {
  storeMode(1);
  auto& root = show();
  EXPECT_EQ(root.toolkitMode(), ui::ToolkitThemeMode::dark);
  EXPECT_EQ(ui::palette(), ui::darkPalette());
  EXPECT_EQ(lastBrightness(), "dark");
  GdkRGBA bg{};
  ASSERT_TRUE(gtk_style_context_lookup_color(root.get_style_context()->gobj(), "background", &bg));
  EXPECT_NEAR(bg.red, 0x11 / 255.0, 1e-3);  // the dark page background 0xFF111827
}

TEST_F(RootAppTest, NoStoredModeStartsAndStaysLight) {
  storeMode(std::nullopt);
  auto& root = show();
  EXPECT_EQ(root.toolkitMode(), ui::ToolkitThemeMode::light);
  EXPECT_EQ(ui::palette(), ui::lightPalette());
  EXPECT_EQ(lastBrightness(), "light");
}

TEST_F(RootAppTest, SystemModeKeepsTheLightSlotsAndSendsLight) {
  storeMode(2);
  auto& root = show();
  EXPECT_EQ(root.toolkitMode(), ui::ToolkitThemeMode::system);
  EXPECT_EQ(ui::palette(), ui::lightPalette());
  EXPECT_EQ(lastBrightness(), "light");
}

TEST_F(RootAppTest, SwitchingTheModeRestylesAndResendsTheBrightness) {
  storeMode(0);
  auto& root = show();
  int refreshed = 0;
  auto sub = ui::onThemeCssRefreshed([&] { ++refreshed; });
  auto mode = container_->get(ui::themeModeProvider);
  mode->setMode(ChatThemeMode::dark);
  EXPECT_EQ(ui::palette(), ui::darkPalette());
  EXPECT_EQ(lastBrightness(), "dark");
  mode->setMode(ChatThemeMode::light);
  EXPECT_EQ(ui::palette(), ui::lightPalette());
  EXPECT_DOUBLE_EQ(ui::palette().illustrationOpacity, 1.0);
  EXPECT_EQ(lastBrightness(), "light");
  EXPECT_EQ(refreshed, 2);
  EXPECT_EQ(brightness_.size(), 3u);  // the first build, then one per switch
  EXPECT_EQ(core::preferencesStore()->getInt(ui::kDarkModeKey), 0);
  (void)root;
}

TEST_F(RootAppTest, ABrightnessFailureChangesNothing) {
  wm_->setMethodCallHandler([](const engine::MethodCall&, std::shared_ptr<engine::Responder> r) {
    r->error("no_window", "the window is gone");
  });
  storeMode(1);
  auto& root = show();
  EXPECT_EQ(root.toolkitMode(), ui::ToolkitThemeMode::dark);
  EXPECT_TRUE(root.get_mapped());
}

TEST_F(RootAppTest, ChineseOnlyWithTheApplicationName) {
  show();
  EXPECT_STREQ(g_get_application_name(), "栎桥");
  EXPECT_EQ(app::messagesLocale(), "zh_CN.UTF-8");
  // GTK's own controls speak Chinese.
  EXPECT_STREQ(g_dgettext("gtk30", "_Cancel"), "取消(_C)");
}

TEST_F(RootAppTest, SignedOutShowsTheSignInPlaceholderSignedInTheHomeFrame) {
  auto& out = show();
  auto* gate = dynamic_cast<app::HomeShell*>(out.navigator().get_child());
  ASSERT_NE(gate, nullptr);
  EXPECT_NE(dynamic_cast<app::PlaceholderPage*>(gate->page()), nullptr);
  window_.reset();
  core::sessionToken = "t";
  auto& in = show();
  gate = dynamic_cast<app::HomeShell*>(in.navigator().get_child());
  ASSERT_NE(gate, nullptr);
  EXPECT_NE(dynamic_cast<app::HomeScope*>(gate->page()), nullptr);
}

// A page of one colour.
class ColorPage : public Gtk::DrawingArea {
 public:
  explicit ColorPage(ui::Argb c) : color_(c) {}

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cr->set_source_rgba(ui::redOf(color_), ui::greenOf(color_), ui::blueOf(color_),
                        ui::alphaOf(color_));
    cr->paint();
    return true;
  }

 private:
  ui::Argb color_;
};

// The colour at the window's centre, drawn the way an expose draws it. Not read back from
// the display: test programs share one display, and another one's window may lie on top.
ui::Argb centrePixel(Gtk::Window& window) {
  return uitest::pixelAt(window, window.get_allocated_width() / 2,
                         window.get_allocated_height() / 2, 0xFF000000);
}

TEST_F(RootAppTest, GreyModeDrawsTheLuminance) {
  EXPECT_EQ(app::luminancePixel(0xFF8B5CF6), 0xFF717171u);  // .2126*139+.7152*92+.0722*246
  EXPECT_EQ(app::luminancePixel(0x80402010), 0x80262626u);  // alpha stays
  EXPECT_EQ(app::luminancePixel(0xFFFFFFFF), 0xFFFFFFFFu);

  auto& root = show([](core::Container&) { return std::make_unique<ColorPage>(0xFF8B5CF6); });
  EXPECT_EQ(centrePixel(*window_), 0xFF8B5CF6u);
  auto gray = container_->get(app::grayModeProvider);
  gray->set(true);
  EXPECT_TRUE(root.gray());
  EXPECT_EQ(centrePixel(*window_), 0xFF717171u);
  gray->set(false);
  EXPECT_EQ(centrePixel(*window_), 0xFF8B5CF6u);
}

TEST_F(RootAppTest, ToastsFromAnywhere) {
  core::ScopedManualClock clock;
  auto& root = show();
  auto& toasts = root.toasts();
  app::showToast("删除失败");
  app::showToast("网络错误", std::chrono::seconds(5));
  EXPECT_EQ(toasts.toastTexts(), (std::vector<std::string>{"删除失败", "网络错误"}));
  clock.advance(app::kToastDuration);
  EXPECT_EQ(toasts.toastTexts(), std::vector<std::string>{"网络错误"});

  app::showLoading();
  app::showLoading();
  EXPECT_TRUE(toasts.loadingShown());
  app::closeLoading();
  EXPECT_FALSE(toasts.loadingShown());

  auto* banner = gtk_label_new("网络未连接，请检查网络！");
  app::showNotification("connectGroupKey", banner);
  EXPECT_TRUE(toasts.hasNotification("connectGroupKey"));
  clock.advance(std::chrono::minutes(10));  // stays until removed
  EXPECT_TRUE(toasts.hasNotification("connectGroupKey"));
  app::removeNotification("connectGroupKey");
  EXPECT_FALSE(toasts.hasNotification("connectGroupKey"));

  app::showToast("a");
  app::showLoading();
  app::showNotification("k", gtk_label_new("b"), std::chrono::seconds(2));
  app::closeAllToasts();
  EXPECT_TRUE(toasts.toastTexts().empty());
  EXPECT_FALSE(toasts.loadingShown());
  EXPECT_FALSE(toasts.hasNotification("k"));
  EXPECT_EQ(clock.pendingTimers(), 0u);

  // Without a root view the calls do nothing.
  window_.reset();
  app::showToast("无人可见");
  app::closeAllToasts();
}

}  // namespace
