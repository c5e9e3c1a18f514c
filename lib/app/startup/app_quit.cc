#include "app/startup/app_quit.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <chrono>
#include <csignal>
#include <exception>

#include "app/engine_binding.h"
#include "app/tray/tray_controller.h"
#include "core/async/race.h"
#include "core/imagecache/image_cache.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/store/db_util.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// A stuck disk must not keep a quitting process alive.
constexpr auto kStoreCloseLimit = 5s;

bool gQuitRequested = false;
// The engine's view until it is destroyed.
GtkWidget* gView = nullptr;

core::Task<void> closeThenRelease(GApplication* application) {
  try {
    auto close = core::withTimeout(closeStores(), kStoreCloseLimit);
    co_await std::move(close);
  } catch (const std::exception& e) {
    core::appLog(std::string("quit: stores not closed: ") + e.what());
  }
  g_application_release(application);
  g_object_unref(application);
}

void onViewDestroyed(GtkWidget*, gpointer application) {
  gView = nullptr;
  closeThenRelease(G_APPLICATION(application)).detach();
}

core::Task<void> quitFromSignal() {
  try {
    auto exit = TrayController::instance().exitApp();
    co_await std::move(exit);
    co_return;
  } catch (const std::exception& e) {
    core::appLog(std::string("quit: ") + e.what());
  }
  // Without the window channel the window goes here: a quit signal must end the process.
  if (gView) gtk_widget_destroy(gtk_widget_get_toplevel(gView));
}

// Runs on the main loop (GLib's signal source), not in the signal handler itself.
gboolean onQuitSignal(gpointer) {
  // A repeated signal changes nothing: the first one's quit is bounded.
  if (!gQuitRequested) {
    gQuitRequested = true;
    quitFromSignal().detach();
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void installQuitHandling() {
  GApplication* application = g_application_get_default();
  GtkWidget* view = EngineBinding::initialized() ? EngineBinding::instance().view() : nullptr;
  if (!application || !view) return;
  gView = view;
  g_application_hold(application);
  g_signal_connect(view, "destroy", G_CALLBACK(onViewDestroyed), g_object_ref(application));
  g_unix_signal_add(SIGTERM, onQuitSignal, nullptr);
  g_unix_signal_add(SIGINT, onQuitSignal, nullptr);
}

core::Task<void> closeStores() {
  if (auto prefs = core::preferencesStore()) {
    auto flush = prefs->flush();
    co_await std::move(flush);
  }
  auto chatDb = core::DBUtil::instance().close();
  co_await std::move(chatDb);
  auto images = core::closeImageCacheManager();
  co_await std::move(images);
}

}  // namespace app
