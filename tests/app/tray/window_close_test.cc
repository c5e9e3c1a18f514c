// Closing the window with the real window-manager and tray plugins on a real window, a
// private session bus (dbus-run-session) and stand-in status-notifier watchers.
#include "app/shell/window_close.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libdbusmenu-glib/client.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "app/shell/home_shell.h"
#include "app/tray/status_notifier_host.h"
#include "app/tray/tray_controller.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/lifecycle/window_events.h"
#include "core/state/container.h"
#include "plugins/system_tray_plugin.h"
#include "plugins/window_manager_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/support/fake_tray_watcher.h"

namespace {

using testsupport::FakeTrayWatcher;

// Sees every property query on the session bus, from any process.
class BusMonitor {
 public:
  // One method call as it passed on the bus. The strings are copies, because the message they come
  // from is released as soon as it is recorded.
  struct Seen {
    std::string member;
    std::string destination;
    bool noAutoStart;
  };

  BusMonitor() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // A connection of its own, not the shared one from g_bus_get_sync: once a connection has
    // become a monitor it can no longer send, which would cut off everything else in the process
    // that uses it.
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (!bus_) return;
    // The filter is in place before the switch to monitoring, so no copy can arrive unrecorded.
    g_dbus_connection_add_filter(bus_, &BusMonitor::onMessage, this, nullptr);
    // The null ends the list for the "^as" format. The rule lets through only calls named GetAll,
    // the one that reads all properties of an interface.
    const char* rules[] = {"type='method_call',member='GetAll'", nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
        "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    // No reply means the bus refused or did not answer in time. ok() then stays false and the test
    // can stop before it trusts an empty list.
    ok_ = reply != nullptr;
    if (reply) g_variant_unref(reply);
  }
  ~BusMonitor() {
    if (!bus_) return;
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  bool ok() const { return ok_; }
  // Hands out a copy made under the lock, so a caller can walk through it while the worker thread
  // goes on adding.
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::size_t count(const std::string& member) {
    std::size_t n = 0;
    // Goes through seen() and takes no lock itself, since the mutex cannot be locked twice by one
    // thread. Each comparison adds 0 or 1.
    for (const auto& s : seen()) n += s.member == member;
    return n;
  }

 private:
  // Runs on GDBus's worker thread.
  static GDBusMessage* onMessage(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                 gpointer data) {
    auto* self = static_cast<BusMonitor*>(data);
    // The filter also sees what this connection sends and the replies it gets, so direction and
    // type are both checked before a message is swallowed.
    if (incoming && g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
      const char* member = g_dbus_message_get_member(message);
      const char* destination = g_dbus_message_get_destination(message);
      std::lock_guard lock(self->mutex_);
      self->seen_.push_back(
          {member ? member : "", destination ? destination : "",
           (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_AUTO_START) != 0});
      // Copies are not ours to answer: a monitor that sends anything is disconnected.
      g_object_unref(message);
      return nullptr;
    }
    // Everything else passes through unchanged. Without that, the reply to BecomeMonitor would
    // never reach the waiting call in the constructor.
    return message;
  }

  GDBusConnection* bus_ = nullptr;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// A call served by this thread's own main loop must not block it.
bool callItem(const std::string& busName, const char* method) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  struct Reply {
    bool done = false;
    bool ok = false;
  } reply;
  // The item is exported by this process and answers from the loop that runs below, hence the
  // asynchronous call. The limit of 2000 ms turns a missing answer into an error, which sets done
  // just the same.
  g_dbus_connection_call(
      bus, busName.c_str(), plugins::kStatusNotifierItemPath, "org.kde.StatusNotifierItem", method,
      g_variant_new("(ii)", 10, 10), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* r = static_cast<Reply*>(data);
        // Null stands for any error. The reason is not asked for, since callers only need to know
        // whether the method was accepted.
        GVariant* v = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        r->ok = v != nullptr;
        if (v) g_variant_unref(v);
        r->done = true;
      },
      &reply);
  testsupport::runLoopUntil([&] { return reply.done; });
  g_object_unref(bus);
  return reply.ok;
}

// A watcher that takes property queries and never answers them.
class SilentWatcher {
 public:
  // The object is exported before the name is requested, so whoever sees the name appear can
  // already query it.
  explicit SilentWatcher(const char* name) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const std::string xml = std::string("<node><interface name='") + name +
                            "'><property name='IsStatusNotifierHostRegistered' type='b' "
                            "access='read'/></interface></node>";
    info_ = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    // Without a property getter GDBus hands the Properties calls to method_call.
    static const GDBusInterfaceVTable vtable = {&SilentWatcher::onCall, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(
        bus_, "/StatusNotifierWatcher", info_->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(
        bus_, name, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<SilentWatcher*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
  }
  ~SilentWatcher() {
    // Returning an error ends the calls still open and gives up the reference that each invocation
    // holds. It has to happen while the connection is still there.
    for (auto* invocation : pending_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.test.Gone", "gone");
    }
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_node_info_unref(info_);
    g_object_unref(bus_);
  }
  bool owned() const { return owned_; }
  // Nothing leaves the list before the destructor, so its size is the number of calls received so
  // far.
  std::size_t asked() const { return pending_.size(); }

 private:
  static void onCall(GDBusConnection*, const char*, const char*, const char*, const char*,
                     GVariant*, GDBusMethodInvocation* invocation, gpointer self) {
    // Keeping the invocation without returning anything is what leaves the caller waiting.
    static_cast<SilentWatcher*>(self)->pending_.push_back(invocation);
  }

  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
  bool owned_ = false;
  std::vector<GDBusMethodInvocation*> pending_;
};

// Puts the real plugins, a GTK window and the application side on one messenger, so that a close
// request or a tray click takes its full path, including the session bus. SetUp opens the window;
// a test adds the watchers and then either calls startTray() or builds a whole shell. Watchers
// come before the tray, and tests wait until the item is listed, because registration runs over
// the bus. The window may be destroyed by the code under test, which destroyed_ records.
class WindowCloseTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_NE(g_getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "needs a session bus";
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    core::WindowEvents::instance().attach(messenger_);
    trayPlugin_ = std::make_unique<plugins::SystemTrayPlugin>(messenger_);
    openWindow();
  }
  void TearDown() override {
    // The shell was given the container and the tray by reference, so it goes first. The tray is
    // disposed next, while its plugin and the messenger can still answer, and the messenger is
    // withdrawn only after the plugins are gone.
    shell_.reset();
    if (tray_) core::blockOn(tray_->disposeTray());
    tray_.reset();
    closeWindow();
    trayPlugin_.reset();
    core::WindowEvents::instance().detach();
    core::setPlatformMessenger(nullptr);
    testsupport::drainLoop();
    AppTest::TearDown();
  }

  // Also called in the middle of a test to replace a window that has been closed, which is why the
  // flag is reset here.
  void openWindow() {
    destroyed_ = false;
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window_, 320, 240);
    // The application may destroy the window on its own. The flag then keeps closeWindow() and
    // visible() from touching a pointer that is no longer valid.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) {
                       *static_cast<bool*>(flag) = true;
                     }),
                     &destroyed_);
    wmPlugin_ = std::make_unique<plugins::WindowManagerPlugin>(messenger_, window_);
    gtk_widget_show_all(GTK_WIDGET(window_));
    // Hiding means something only for a window that is really on screen, so the test goes on after
    // it is mapped.
    ASSERT_TRUE(
        testsupport::runLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window_)); }));
  }
  void closeWindow() {
    // The plugin works on this window and is released before it.
    wmPlugin_.reset();
    if (window_ && !destroyed_) gtk_widget_destroy(GTK_WIDGET(window_));
    // Null tells a test with several rows that it has to open a new window.
    window_ = nullptr;
    testsupport::drainLoop();
  }

  // Our tray icon, shown; close prevention on, as the shell leaves them.
  void startTray() {
    tray_ = std::make_unique<app::TrayController>();
    core::blockOn(tray_->initTray());
    ASSERT_TRUE(tray_->trayReady());
    // Set by hand because no shell is running in the tests that use this.
    core::blockOn(core::invokePlatform("window_manager", "setPreventClose",
                                       engine::ValueMap{{"isPreventClose", true}}));
  }
  // False for a hidden window and for a destroyed one alike. Tests that expect hiding therefore
  // check destroyed_ as well.
  bool visible() const {
    return window_ && !destroyed_ && gtk_widget_get_visible(GTK_WIDGET(window_));
  }

  // The check's time limit passes only when a test advances it, however slow the machine.
  core::ScopedManualClock clock_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::SystemTrayPlugin> trayPlugin_;
  std::unique_ptr<plugins::WindowManagerPlugin> wmPlugin_;
  GtkWindow* window_ = nullptr;
  bool destroyed_ = false;
  std::unique_ptr<app::TrayController> tray_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<app::HomeShell> shell_;
};

TEST_F(WindowCloseTest, TheCloseButtonHidesToTheTrayAndTheItemBringsTheWindowBack) {
  FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher.ready(); }));
  tray_ = std::make_unique<app::TrayController>();
  container_ = std::make_unique<core::Container>();
  shell_ = std::make_unique<app::HomeShell>(*container_, *tray_);
  // The shell starts the tray and turns prevention on by itself. All three conditions are needed
  // before closing: a ready icon, prevention in force and the item on the watcher's list.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return tray_->trayReady() && wmPlugin_->preventClose() && !watcher.items().empty(); }));

  gtk_window_close(window_);  // what the title bar's close button does
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !visible(); }));
  EXPECT_FALSE(destroyed_);

  // The host activates the item, as on a click on the icon.
  ASSERT_TRUE(callItem(trayPlugin_->busName(), "Activate"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return visible(); }));
  EXPECT_FALSE(destroyed_);
}

TEST_F(WindowCloseTest, HidesOnlyWhileAHostShowsAnItemOfThisProcess) {
  // The rows vary three things: which watcher name is on the bus, whether it reports a host, and
  // whether an item of this process is on its list. Hiding needs a host and an item of ours; with
  // either one absent, the window closes for good.
  enum class Watcher { none, kdeWithOurs, kdeNoHost, canonicalForeign, canonicalWithOurs };
  const std::vector<std::pair<Watcher, bool>> cases = {
      {Watcher::none, false},
      {Watcher::kdeWithOurs, true},
      {Watcher::kdeNoHost, false},
      {Watcher::canonicalForeign, false},
      {Watcher::canonicalWithOurs, true},
  };
  for (const auto& [kind, hides] : cases) {
    SCOPED_TRACE(static_cast<int>(kind));
    // The first row uses the window from SetUp. Each later one finds null, because the row before
    // it ended with closeWindow().
    if (!window_) openWindow();
    std::unique_ptr<FakeTrayWatcher> watcher;
    if (kind == Watcher::kdeWithOurs || kind == Watcher::kdeNoHost) {
      watcher = std::make_unique<FakeTrayWatcher>(app::kKdeWatcher, kind != Watcher::kdeNoHost);
    } else if (kind != Watcher::none) {
      watcher = std::make_unique<FakeTrayWatcher>(app::kCanonicalWatcher);
    }
    if (watcher) {
      // The name has to be on the bus before the tray starts, so that the item finds a watcher to
      // register with.
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher->ready(); }));
    }
    startTray();
    if (kind == Watcher::kdeWithOurs || kind == Watcher::kdeNoHost ||
        kind == Watcher::canonicalWithOurs) {
      // The item registers with whichever watcher is on the bus.
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return !watcher->items().empty(); }));
      EXPECT_EQ(watcher->items().back(), trayPlugin_->busName() + "/StatusNotifierItem");
    }
    if (kind == Watcher::canonicalForeign) {
      // The bus itself, and a name nobody owns (its owner cannot be resolved).
      watcher->addItem("org.freedesktop.DBus/StatusNotifierItem");
      watcher->addItem(":1.99999/StatusNotifierItem");
    }
    if (kind == Watcher::canonicalForeign) {
      // Only foreign items: ours registers there too, take it out again.
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher->items().size() >= 3; }));
      watcher->removeItem(trayPlugin_->busName() + "/StatusNotifierItem");
    }

    core::blockOn(app::onWindowClose(*tray_));
    if (hides) {
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return !visible(); }));
      EXPECT_FALSE(destroyed_);
      // Prevention stays on after hiding, so the next close is held back as well.
      EXPECT_TRUE(wmPlugin_->preventClose());
    } else {
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return destroyed_; }));
    }
    // Takes the item off the bus before the next row brings up another watcher.
    core::blockOn(tray_->disposeTray());
    closeWindow();
  }
}

// Where both watchers run, the item is on both lists.
TEST_F(WindowCloseTest, TheItemRegistersWithBothWatchersWhereBothRun) {
  FakeTrayWatcher kde(app::kKdeWatcher), canonical(app::kCanonicalWatcher);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return kde.ready() && canonical.ready(); }));
  startTray();
  const std::string ours = trayPlugin_->busName() + "/StatusNotifierItem";
  // Exactly one entry on each list: registering with the second watcher must neither replace the
  // first nor add a duplicate.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return kde.items().size() == 1 && canonical.items().size() == 1; }));
  EXPECT_EQ(kde.items()[0], ours);
  EXPECT_EQ(canonical.items()[0], ours);
}

TEST_F(WindowCloseTest, ATrayDisposedDuringTheCheckLetsTheWindowClose) {
  FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher.ready(); }));
  startTray();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !watcher.items().empty(); }));
  // Started without waiting for it, so the tray is disposed while the check is under way. Host and
  // item were both there when it began, and the answer must still be false, or the window would
  // hide with no icon left to bring it back.
  auto check = core::launch(app::canHideToTray(*tray_));
  core::blockOn(tray_->disposeTray());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return check.done(); }));
  EXPECT_FALSE(check.get());
}

TEST_F(WindowCloseTest, AWatcherThatNeverAnswersCountsAsNoHostAfterTheTimeLimit) {
  SilentWatcher silent(app::kKdeWatcher);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return silent.owned(); }));
  auto check = core::launch(app::isStatusNotifierHostRegistered());
  // The query has arrived and stays open, so from here on only the time limit can end the check.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return silent.asked() == 1; }));
  testsupport::drainLoop();
  EXPECT_FALSE(check.done());
  // One millisecond short of the limit the check must still be waiting, and the last millisecond
  // ends it. Together the two steps pin the limit down exactly.
  clock_.advance(app::kStatusNotifierCheckLimit - std::chrono::milliseconds(1));
  testsupport::drainLoop();
  EXPECT_FALSE(check.done());
  clock_.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return check.done(); }));
  EXPECT_FALSE(check.get());
}

TEST_F(WindowCloseTest, WithClosePreventionOffNothingAsksTheBus) {
  // Listening starts before the watcher and the tray exist, so the zero below covers their start
  // as well as the close.
  BusMonitor monitor;
  ASSERT_TRUE(monitor.ok());
  FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher.ready(); }));
  tray_ = std::make_unique<app::TrayController>();
  // initTray() alone, because startTray() would also turn prevention on.
  core::blockOn(tray_->initTray());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !watcher.items().empty(); }));

  core::blockOn(app::onWindowClose(*tray_));
  testsupport::drainLoop();
  // With prevention off, the handler leaves the window alone: neither hidden nor destroyed.
  EXPECT_TRUE(visible());
  EXPECT_EQ(monitor.count("GetAll"), 0u);

  // The same close with prevention on asks both watchers, neither of them started for it.
  core::blockOn(core::invokePlatform("window_manager", "setPreventClose",
                                     engine::ValueMap{{"isPreventClose", true}}));
  core::blockOn(app::onWindowClose(*tray_));
  // Copies reach the monitor on another thread, so the count is waited for and not read once.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return monitor.count("GetAll") >= 2; }))
      << monitor.count("GetAll") << " visible " << visible() << " destroyed " << destroyed_;
  std::set<std::string> asked;
  for (const auto& s : monitor.seen()) {
    if (s.member != "GetAll") continue;
    // A set, so a repeated query to the same watcher does not matter, only which ones were asked.
    asked.insert(s.destination);
    EXPECT_TRUE(s.noAutoStart) << s.destination;
  }
  // Only one of the two is running here. The other is queried too, and the flag checked above
  // keeps the bus from launching a service for it.
  EXPECT_EQ(asked, (std::set<std::string>{app::kKdeWatcher, app::kCanonicalWatcher}));
  EXPECT_FALSE(visible());
}

TEST_F(WindowCloseTest, TheTrayMenuExitQuits) {
  FakeTrayWatcher watcher;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return watcher.ready(); }));
  startTray();
  const std::string name = trayPlugin_->busName();
  DbusmenuClient* client = dbusmenu_client_new(name.c_str(), plugins::kTrayMenuPath);
  DbusmenuMenuitem* quit = nullptr;
  // The client fetches the menu over the bus piece by piece, so the root may be null or short of
  // entries at first. The full menu has 5: show, separator, version, separator, exit, which puts
  // exit at index 4.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    DbusmenuMenuitem* root = dbusmenu_client_get_root(client);
    if (!root) return false;
    GList* children = dbusmenu_menuitem_get_children(root);
    if (g_list_length(children) != 5) return false;
    quit = DBUSMENU_MENUITEM(g_list_nth_data(children, 4));
    return true;
  }));
  EXPECT_STREQ(dbusmenu_menuitem_property_get(quit, DBUSMENU_MENUITEM_PROP_LABEL), "退出");
  // Sends the activation over the bus, as a tray host does when the entry is chosen, so the whole
  // path back to the controller is covered.
  dbusmenu_menuitem_handle_event(quit, DBUSMENU_MENUITEM_EVENT_ACTIVATED, nullptr, 0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return destroyed_; }));
  g_object_unref(client);
  EXPECT_EQ(trayPlugin_->busName(), "");  // the item is gone from the bus
  EXPECT_FALSE(tray_->trayReady());
  EXPECT_TRUE(tray_->exiting());
}

}  // namespace
