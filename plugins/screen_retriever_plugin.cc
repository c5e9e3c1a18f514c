#include "plugins/screen_retriever_plugin.h"

#include <gtk/gtk.h>

namespace plugins {

namespace {

engine::Value describe(GdkMonitor* monitor, int index) {
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  return engine::ValueMap{
      {"id", std::to_string(index)},
      {"name", model ? model : ""},
      {"size", engine::ValueMap{{"width", geometry.width}, {"height", geometry.height}}},
      {"visiblePosition", engine::ValueMap{{"dx", work.x}, {"dy", work.y}}},
      {"visibleSize", engine::ValueMap{{"width", work.width}, {"height", work.height}}},
      {"scaleFactor", static_cast<double>(gdk_monitor_get_scale_factor(monitor))},
  };
}

}  // namespace

ScreenRetrieverPlugin::ScreenRetrieverPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kScreenRetrieverChannel, engine::Side::Platform) {
  channel_.setMethodCallHandler(
      [](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        GdkDisplay* display = gdk_display_get_default();
        if (!display) {
          r->error("no_display", "no display is open");
          return;
        }
        const int count = gdk_display_get_n_monitors(display);
        if (call.method == "getPrimaryDisplay") {
          GdkMonitor* primary = gdk_display_get_primary_monitor(display);
          int index = 0;
          for (int i = 0; i < count; ++i) {
            if (gdk_display_get_monitor(display, i) == primary) index = i;
          }
          if (!primary && count > 0) primary = gdk_display_get_monitor(display, 0);
          if (!primary) {
            r->error("no_display", "the display has no monitor");
            return;
          }
          r->success(describe(primary, index));
        } else if (call.method == "getAllDisplays") {
          engine::ValueList displays;
          for (int i = 0; i < count; ++i) {
            displays.push_back(describe(gdk_display_get_monitor(display, i), i));
          }
          r->success(engine::ValueMap{{"displays", std::move(displays)}});
        } else {
          r->notImplemented();
        }
      });
}

void screenRetrieverPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<ScreenRetrieverPlugin>(registrar.messenger()));
}

}  // namespace plugins
