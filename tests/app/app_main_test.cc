// The start-up sequence in this process, on a real window under a window manager, with the
// real window-manager plugin and the stand-in service.
#include "app/app_main.h"

#include "app/app_container.h"
#include "app/engine_binding.h"
#include "app/home/home_frame.h"
#include "app/home/placeholders.h"
#include "app/root/root_app.h"
#include "app/shell/home_scope.h"
#include "app/shell/home_shell.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/session/token_cipher.h"
#include "plugins/window_manager_plugin.h"
#include "tests/app/app_test_env.h"

// Xlib's macros clash with gtkmm and GoogleTest names, so it comes last.
#include <gdk/gdkx.h>

namespace {

constexpr int kScreenWidth = 1920;  // the Xvfb screen of the WM display
constexpr int kScreenHeight = 1080;

std::string run(const std::string& cmd) {
  gchar* out = nullptr;
  g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

class AppMainTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clearStoredPreferences();
    app::resetAppContainer();
    messenger_ = engine::Messenger::create();
    // What the runner builds: a window of its own size and title with the engine's view.
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, "larkbay");
    gtk_window_set_default_size(window_, 1280, 720);
    view_ = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), view_);
    plugin_ = std::make_unique<plugins::WindowManagerPlugin>(messenger_, window_);
    gtk_widget_show_all(GTK_WIDGET(window_));
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  }

  void TearDown() override {
    core::setAppLogSink({});
    plugin_.reset();
    gtk_widget_destroy(GTK_WIDGET(window_));
    core::setPlatformMessenger(nullptr);
    testsupport::drainLoop();
    AppTest::TearDown();
  }

  // What the entry does, then waits until the root view is up and the window is shaped.
  void startApp(std::vector<std::string> arguments = {}) {
    // Each start begins from the runner's state: its title and no application view.
    gtk_window_set_title(window_, "larkbay");
    if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(view_)))
      gtk_container_remove(GTK_CONTAINER(view_), old);
    app::EngineBinding::initialize(
        engine::EntryContext{engine::kEntryAbiVersion, std::move(arguments), messenger_, view_});
    core::setPlatformMessenger(messenger_);
    app::main();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          int w = 0, h = 0;
          gtk_window_get_size(window_, &w, &h);
          return root() && w == 1040 && h == 720 && gtk_window_is_active(window_) &&
                 std::string(gtk_window_get_title(window_)) == "larkbay";
        },
        std::chrono::seconds(15)));
    testsupport::drainLoop();
  }

  app::RootApp* root() {
    return dynamic_cast<app::RootApp*>(Glib::wrap(GTK_BIN(view_))->get_child());
  }

  std::string xprop(const std::string& property) {
    const auto xid = gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window_)));
    return run("xprop -id " + std::to_string(xid) + " " + property);
  }

  void expectShapedWindow() {
    int w = 0, h = 0, x = 0, y = 0;
    gtk_window_get_size(window_, &w, &h);
    EXPECT_EQ(w, 1040);
    EXPECT_EQ(h, 720);
    // Centred on the work area; openbox adds its frame around the client.
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      gtk_window_get_position(window_, &x, &y);
      return std::abs(x + w / 2 - kScreenWidth / 2) <= 20 &&
             std::abs(y + h / 2 - kScreenHeight / 2) <= 40;
    })) << x
        << "," << y;
    // What other X clients see, once our requests have reached the server.
    auto seen = [&](const std::string& property, const std::string& text) {
      return testsupport::runLoopUntil(
          [&] { return xprop(property).find(text) != std::string::npos; }, std::chrono::seconds(3));
    };
    EXPECT_TRUE(seen("WM_NORMAL_HINTS", "minimum size: 800 by 620")) << xprop("WM_NORMAL_HINTS");
    // A window list names the window after the program.
    EXPECT_TRUE(seen("_NET_WM_NAME", "_NET_WM_NAME(UTF8_STRING) = \"larkbay\"\n"))
        << xprop("_NET_WM_NAME");
    EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(window_));
    EXPECT_STREQ(g_get_application_name(), "栎桥");
  }

  std::shared_ptr<engine::Messenger> messenger_;
  GtkWindow* window_ = nullptr;
  GtkWidget* view_ = nullptr;
  std::unique_ptr<plugins::WindowManagerPlugin> plugin_;
};

TEST_F(AppMainTest, SignedOutStartShapesTheWindowAndShowsTheSignInPlaceholder) {
  startApp({"--ignored", "argument"});  // the arguments change nothing
  expectShapedWindow();
  auto* gate = dynamic_cast<app::HomeShell*>(root()->navigator().get_child());
  ASSERT_NE(gate, nullptr);
  EXPECT_NE(dynamic_cast<app::PlaceholderPage*>(gate->page()), nullptr);
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_EQ(core::appVersion, core::packageVersion());
  EXPECT_EQ(core::platformName, "linux");
  // The settings fetches of the preference step went out.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return !service_->requestsTo("v1/misc/setting").empty() &&
           !service_->requestsTo("v1/misc/configure-distribution").empty();
  }));
}

TEST_F(AppMainTest, AWindowLeftMaximisedOrFullScreenStartsAt1040By720Centred) {
  const struct {
    const char* what;
    void (*enter)(GtkWindow*);
    GdkWindowState state;
  } cases[] = {
      {"maximised", gtk_window_maximize, GDK_WINDOW_STATE_MAXIMIZED},
      {"full screen", gtk_window_fullscreen, GDK_WINDOW_STATE_FULLSCREEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.enter(window_);
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window_))) & c.state;
    }));
    app::resetAppContainer();
    startApp();
    EXPECT_FALSE(gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(window_))) & c.state);
    expectShapedWindow();
  }
}

TEST_F(AppMainTest, AStoredTokenStartsTheHomeFrame) {
  auto prefs = openDefaultPreferences();
  prefs->setString("secureToken", core::encryptToken("stored-token"));
  core::blockOn(prefs->flush());
  core::setPreferencesStore(nullptr);
  proto::FriendRequestListResponse noRequests;
  noRequests.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("POST", "v1/friend/request-list", noRequests.SerializeAsString());

  startApp();
  EXPECT_EQ(core::sessionToken, "stored-token");
  auto* gate = dynamic_cast<app::HomeShell*>(root()->navigator().get_child());
  ASSERT_NE(gate, nullptr);
  EXPECT_NE(dynamic_cast<app::HomeScope*>(gate->page()), nullptr);
  // The home frame's first request carries the stored session.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !service_->requestsTo("v1/friend/request-list").empty(); }));
  EXPECT_EQ(service_->requestsTo("v1/friend/request-list")[0].header("token"), "stored-token");
  // The root view told the window its brightness.
  auto brightness = core::blockOn(core::invokePlatform("window_manager", "getBrightness"));
  EXPECT_EQ(brightness.asString(), "light");
}

}  // namespace
