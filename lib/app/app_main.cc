#include "app/app_main.h"

#include <gtkmm.h>

#include <chrono>
#include <stdexcept>

#include "app/app_container.h"
#include "app/bench_marker.h"
#include "app/crash/crash_reporter.h"
#include "app/engine_binding.h"
#include "app/root/root_app.h"
#include "app/root/toolkit_setup.h"
#include "app/startup/database_steps.h"
#include "app/startup/launch_at_login.h"
#include "app/startup/package_info.h"
#include "app/startup/platform_globals.h"
#include "app/startup/platform_slots.h"
#include "app/startup/startup_prefs.h"
#include "app/startup/window_setup.h"
#include "app/wiring/core_wiring.h"
#include "core/async/sleep.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "ui/common/accessible_states.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// By then the current user has usually been loaded.
constexpr auto kUserRefreshDelay = 10s;

bool gKeepAppLog = false;

void requireEngineBinding() {
  if (!EngineBinding::initialized())
    throw std::logic_error("the engine binding is not initialised");
}

void setCrashUser() { CrashReporter::instance().setUser(core::currentUser.userid()); }

core::Task<void> refreshCrashUserLater() {
  auto pause = core::sleepFor(kUserRefreshDelay);
  co_await std::move(pause);
  setCrashUser();
}

core::Task<void> startCrashReportingAndRootView() {
  auto init = CrashReporter::instance().init(configureCrashReporting(), [] { runRootApp(); });
  co_await std::move(init);
  setCrashUser();
  refreshCrashUserLater().detach();
}

}  // namespace

void runRootApp() {
  requireEngineBinding();
  GtkWidget* view = EngineBinding::instance().view();
  if (!view) return;
  Gtk::Bin* host = Glib::wrap(GTK_BIN(view));
  if (host->get_child()) host->remove();
  markStartStep("root-view");
  auto* root = Gtk::manage(new RootApp(appContainer()));
  host->add(*root);
  root->show();
  markStartStep("root-view-built");
  if (benchMarkersWanted()) {
    const WindowOptions options = mainWindowOptions();
    markFirstContentFrame(*root, options.width, options.height);
  }
}

core::Task<void> startApplication() {
  // 1-2: where we run, and the engine that hosts us.
  initPlatformGlobals();
  requireEngineBinding();
  wireCoreServices();
  // 3
  auto wm = initWindowManager();
  co_await std::move(wm);
  markStartStep("window-manager");
  // 4
  registerVideoBackend();
  // 5: on the desktop the database runs on the SQLite worker: DBUtil and the table check
  // run every statement on their DbWorker thread, so there is no other factory to pick.
  // 6
  auto info = readPackageInfo();
  const PackageInfo package = co_await std::move(info);
  markStartStep("package-info");
  core::appVersion = package.version;
  // 7: registered only; the user switches it on in the settings.
  setupLaunchAtLogin({package.appName, executablePath, {}});
  // 8: never fails; without the schema the app runs without the response cache.
  auto schema = completeChatDbSchema();
  co_await std::move(schema);
  markStartStep("schema");
  // 9: not awaited; the rest runs while the window is prepared.
  showMainWindow(mainWindowOptions(), [] { return showAndFocusWindow(); }).detach();
  // 10
  if (!gKeepAppLog) core::setAppLogSink([](std::string_view) {});
  // 11
  auto prefs = loadStartupPreferences();
  co_await std::move(prefs);
  markStartStep("preferences");
  auto root = startCrashReportingAndRootView();
  co_await std::move(root);
}

void keepAppLog(bool keep) { gKeepAppLog = keep; }

void main() {
  markStartStep("entry");
  Gtk::Main::init_gtkmm_internals();
  // The locale is switched before any worker thread of ours runs.
  configureToolkit();
  ui::mendAccessibleStates();
  startApplication().detach();
}

}  // namespace app
