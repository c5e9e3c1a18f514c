// Runs on a display with a real window manager (openbox).
#include "plugins/window_manager_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/plugins/plugin_test_util.h"

namespace {

using engine::MethodChannel;
using engine::Side;
using engine::Value;
using engine::ValueMap;
using plugintest::value;

class WindowManagerPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::haveDisplay());
    messenger_ = engine::Messenger::create();
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 640, 480);
    plugin_ = std::make_unique<plugins::WindowManagerPlugin>(messenger_, window_);
    app_ = std::make_unique<MethodChannel>(messenger_, plugins::kWindowManagerChannel, Side::App);
    app_->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "onEvent") events_.push_back(call.arguments["eventName"].asString());
          r->success();
        });
    gtk_widget_show(GTK_WIDGET(window_));
    ASSERT_TRUE(waitFor("show"));
  }

  void TearDown() override {
    plugin_.reset();
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
    testsupport::drainLoop();
  }

  bool seen(const std::string& event) const {
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

  bool waitFor(const std::string& event) {
    return testsupport::runLoopUntil([&] { return seen(event); }, std::chrono::seconds(5));
  }

  bool waitForValue(const std::string& method, const Value& expected) {
    return testsupport::runLoopUntil([&] { return value(*app_, method) == expected; },
                                     std::chrono::seconds(5));
  }

  std::shared_ptr<engine::Messenger> messenger_;
  GtkWindow* window_ = nullptr;
  std::unique_ptr<plugins::WindowManagerPlugin> plugin_;
  std::unique_ptr<MethodChannel> app_;
  std::vector<std::string> events_;
};

TEST_F(WindowManagerPluginTest, ShapesTheWindow) {
  value(*app_, "ensureInitialized");
  value(*app_, "waitUntilReadyToShow");

  value(*app_, "setSize", ValueMap{{"width", 1040}, {"height", 720}});
  ASSERT_TRUE(waitForValue("getSize", ValueMap{{"width", 1040}, {"height", 720}}));
  EXPECT_TRUE(waitFor("resize"));
  EXPECT_TRUE(seen("resized"));

  value(*app_, "center");
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        Value b = value(*app_, "getBounds");
        // Xvfb screen is 1920x1080; openbox may keep a few pixels for decorations.
        return std::abs(b["x"].asInt() + 520 - 960) <= 20 &&
               std::abs(b["y"].asInt() + 360 - 540) <= 40;
      },
      std::chrono::seconds(5)));

  value(*app_, "setMinimumSize",
        ValueMap{{"width", 1600}, {"height", 1240}, {"devicePixelRatio", 2.0}});
  EXPECT_EQ(value(*app_, "getMinimumSize"), Value(ValueMap{{"width", 800}, {"height", 620}}));
  value(*app_, "setSize", ValueMap{{"width", 300}, {"height", 200}});
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  Value size = value(*app_, "getSize");
  EXPECT_GE(size["width"].asInt(), 800);
  EXPECT_GE(size["height"].asInt(), 620);

  value(*app_, "setSkipTaskbar", ValueMap{{"isSkipTaskbar", true}});
  EXPECT_TRUE(value(*app_, "isSkipTaskbar").asBool());
  value(*app_, "setSkipTaskbar", ValueMap{{"isSkipTaskbar", false}});
  EXPECT_FALSE(value(*app_, "isSkipTaskbar").asBool());

  value(*app_, "setTitle", ValueMap{{"title", ""}});
  EXPECT_EQ(value(*app_, "getTitle").asString(), "");
  EXPECT_STREQ(gtk_window_get_title(window_), "");
}

TEST_F(WindowManagerPluginTest, StatesAndTheirEvents) {
  value(*app_, "maximize");
  ASSERT_TRUE(waitForValue("isMaximized", true));
  EXPECT_TRUE(waitFor("maximize"));
  value(*app_, "unmaximize");
  ASSERT_TRUE(waitForValue("isMaximized", false));
  EXPECT_TRUE(waitFor("unmaximize"));

  value(*app_, "setFullScreen", ValueMap{{"isFullScreen", true}});
  ASSERT_TRUE(waitForValue("isFullScreen", true));
  EXPECT_TRUE(waitFor("enter-full-screen"));
  value(*app_, "setFullScreen", ValueMap{{"isFullScreen", false}});
  ASSERT_TRUE(waitForValue("isFullScreen", false));
  EXPECT_TRUE(waitFor("leave-full-screen"));

  value(*app_, "minimize");
  ASSERT_TRUE(waitForValue("isMinimized", true));
  EXPECT_TRUE(waitFor("minimize"));
  value(*app_, "restore");
  ASSERT_TRUE(waitForValue("isMinimized", false));
  EXPECT_TRUE(waitFor("restore"));
}

TEST_F(WindowManagerPluginTest, FocusBlurShowHide) {
  value(*app_, "focus");
  ASSERT_TRUE(waitForValue("isFocused", true));
  EXPECT_TRUE(waitFor("focus"));

  // A second window takes the focus away.
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  EXPECT_TRUE(waitFor("blur"));
  gtk_widget_destroy(other);

  value(*app_, "hide");
  EXPECT_TRUE(waitFor("hide"));
  EXPECT_FALSE(value(*app_, "isVisible").asBool());
  events_.clear();
  value(*app_, "show");
  EXPECT_TRUE(waitFor("show"));
  EXPECT_TRUE(value(*app_, "isVisible").asBool());
}

TEST_F(WindowManagerPluginTest, PreventCloseTurnsCloseIntoAnEvent) {
  bool destroyed = false;
  g_signal_connect(window_, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  EXPECT_FALSE(value(*app_, "isPreventClose").asBool());
  value(*app_, "setPreventClose", ValueMap{{"isPreventClose", true}});
  EXPECT_TRUE(value(*app_, "isPreventClose").asBool());

  value(*app_, "close");
  ASSERT_TRUE(waitFor("close"));
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_)));

  // Without prevent-close, close really closes: a plain window is destroyed by it.
  value(*app_, "setPreventClose", ValueMap{{"isPreventClose", false}});
  events_.clear();
  value(*app_, "close");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return destroyed; }));
  EXPECT_FALSE(seen("close"));
  window_ = nullptr;
  // Calls after the window is gone fail cleanly.
  EXPECT_FALSE(plugintest::call(*app_, "getSize").ok());
}

TEST_F(WindowManagerPluginTest, BrightnessSetsThePreferredThemeVariant) {
  auto preferDark = [&] {
    gboolean dark = FALSE;
    g_object_get(gtk_widget_get_settings(GTK_WIDGET(window_)), "gtk-application-prefer-dark-theme",
                 &dark, nullptr);
    return dark == TRUE;
  };
  EXPECT_EQ(value(*app_, "getBrightness").asString(), "light");
  value(*app_, "setBrightness", ValueMap{{"brightness", "dark"}});
  EXPECT_TRUE(preferDark());
  EXPECT_EQ(value(*app_, "getBrightness").asString(), "dark");
  value(*app_, "setBrightness", ValueMap{{"brightness", "light"}});
  EXPECT_FALSE(preferDark());
  EXPECT_EQ(value(*app_, "getBrightness").asString(), "light");

  // Anything else is refused and changes nothing.
  EXPECT_EQ(plugintest::call(*app_, "setBrightness", ValueMap{{"brightness", "dim"}}).error().code,
            "bad_argument");
  EXPECT_EQ(value(*app_, "getBrightness").asString(), "light");
}

TEST_F(WindowManagerPluginTest, DestroyAndUnknownMethods) {
  EXPECT_EQ(plugintest::call(*app_, "noSuchMethod").error().code, engine::kErrorNotImplemented);
  bool destroyed = false;
  g_signal_connect(window_, "destroy",
                   G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &destroyed);
  value(*app_, "setPreventClose", ValueMap{{"isPreventClose", true}});
  value(*app_, "destroy");
  EXPECT_TRUE(destroyed);
  window_ = nullptr;
}

}  // namespace
