#include "plugins/system_tray_plugin.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <libdbusmenu-glib/client.h>

#include "tests/plugins/plugin_test_util.h"
#include "tests/support/fake_tray_watcher.h"

namespace {

using engine::ValueList;
using engine::ValueMap;
using plugintest::value;

// The item is served by this thread's main loop, so calls to it must not block the loop.
GVariant* callAndWait(const std::string& busName, const char* path, const char* interface,
                      const char* method, GVariant* args) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  struct Reply {
    bool done = false;
    GVariant* value = nullptr;
  } reply;
  g_dbus_connection_call(
      bus, busName.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reply*>(data);
        r->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        r->done = true;
      },
      &reply);
  testsupport::runLoopUntil([&] { return reply.done; });
  g_object_unref(bus);
  return reply.value;
}

GVariant* itemProperty(const std::string& busName, const char* property) {
  GVariant* reply =
      callAndWait(busName, plugins::kStatusNotifierItemPath, "org.freedesktop.DBus.Properties",
                  "Get", g_variant_new("(ss)", "org.kde.StatusNotifierItem", property));
  if (!reply) return nullptr;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  g_variant_unref(reply);
  return inner;
}

std::string stringProperty(const std::string& busName, const char* property) {
  GVariant* v = itemProperty(busName, property);
  std::string out = v ? g_variant_get_string(v, nullptr) : "(none)";
  if (v) g_variant_unref(v);
  return out;
}

void callItem(const std::string& busName, const char* method) {
  GVariant* r = callAndWait(busName, plugins::kStatusNotifierItemPath, "org.kde.StatusNotifierItem",
                            method, g_variant_new("(ii)", 10, 10));
  if (r) g_variant_unref(r);
}

class SystemTrayPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a session bus";
    messenger_ = engine::Messenger::create();
    plugin_ = std::make_unique<plugins::SystemTrayPlugin>(messenger_);
    app_ = std::make_unique<engine::MethodChannel>(messenger_, plugins::kSystemTrayChannel,
                                                   engine::Side::App);
    app_->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "onIconEvent") iconEvents_.push_back(call.arguments["kind"].asInt());
          if (call.method == "onMenuItemClicked")
            menuClicks_.push_back(call.arguments["id"].asInt());
          r->success();
        });
  }

  std::string writeIcon() {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4);
    gdk_pixbuf_fill(p, 0x8B5CF6FF);
    const std::string path = dir_.file("tray.png");
    gdk_pixbuf_save(p, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
    return path;
  }

  testsupport::TempDir dir_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::SystemTrayPlugin> plugin_;
  std::unique_ptr<engine::MethodChannel> app_;
  std::vector<std::int64_t> iconEvents_;
  std::vector<std::int64_t> menuClicks_;
};

TEST_F(SystemTrayPluginTest, ShowsAnItemTheWatcherKnowsAndReportsClicks) {
  testsupport::FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher.ready(); }));

  EXPECT_EQ(plugintest::call(*app_, "show").error().code, "not_created");
  value(*app_, "create");
  value(*app_, "setIcon", ValueMap{{"path", writeIcon()}});
  EXPECT_EQ(
      plugintest::call(*app_, "setIcon", ValueMap{{"path", dir_.file("none.png")}}).error().code,
      "icon_load_failed");
  value(*app_, "setToolTip", ValueMap{{"text", "栎桥"}});
  value(*app_, "setMenu",
        ValueMap{{"items", ValueList{ValueMap{{"id", 0}, {"label", "显示窗口"}},
                                     ValueMap{{"type", "separator"}},
                                     ValueMap{{"id", 2}, {"label", "退出"}}}}});
  EXPECT_FALSE(value(*app_, "isVisible").asBool());
  value(*app_, "show");
  EXPECT_TRUE(value(*app_, "isVisible").asBool());

  const std::string name = plugin_->busName();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !watcher.items().empty(); }));
  EXPECT_EQ(watcher.items()[0], name + "/StatusNotifierItem");
  EXPECT_EQ(stringProperty(name, "Status"), "Active");
  GVariant* tooltip = itemProperty(name, "ToolTip");
  ASSERT_TRUE(tooltip);
  const char* title = nullptr;
  g_variant_get_child(tooltip, 2, "&s", &title);
  EXPECT_STREQ(title, "栎桥");
  g_variant_unref(tooltip);
  GVariant* pixmaps = itemProperty(name, "IconPixmap");
  ASSERT_TRUE(pixmaps);
  EXPECT_EQ(g_variant_n_children(pixmaps), 1u);
  g_variant_unref(pixmaps);

  callItem(name, "Activate");
  callItem(name, "ContextMenu");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return iconEvents_.size() >= 2; }));
  EXPECT_EQ(iconEvents_, (std::vector<std::int64_t>{0, 1}));

  // The menu, read and clicked through a dbusmenu client as a tray host would.
  DbusmenuClient* client = dbusmenu_client_new(name.c_str(), plugins::kTrayMenuPath);
  DbusmenuMenuitem* quit = nullptr;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    DbusmenuMenuitem* root = dbusmenu_client_get_root(client);
    if (!root) return false;
    GList* children = dbusmenu_menuitem_get_children(root);
    if (g_list_length(children) != 3) return false;
    quit = DBUSMENU_MENUITEM(g_list_nth_data(children, 2));
    return true;
  }));
  EXPECT_STREQ(dbusmenu_menuitem_property_get(quit, DBUSMENU_MENUITEM_PROP_LABEL), "退出");
  dbusmenu_menuitem_handle_event(quit, DBUSMENU_MENUITEM_EVENT_ACTIVATED, nullptr, 0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !menuClicks_.empty(); }));
  EXPECT_EQ(menuClicks_[0], 2);
  g_object_unref(client);

  value(*app_, "hide");
  EXPECT_EQ(stringProperty(name, "Status"), "Passive");
  value(*app_, "destroy");
  EXPECT_EQ(plugin_->busName(), "");
}

TEST_F(SystemTrayPluginTest, RegistersWithAWatcherThatStartsLater) {
  value(*app_, "create");
  value(*app_, "show");
  testsupport::FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !watcher.items().empty(); }));
  EXPECT_EQ(watcher.items()[0], plugin_->busName() + "/StatusNotifierItem");
}

}  // namespace
