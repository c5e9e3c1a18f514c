#include "plugins/window_manager_plugin.h"

namespace plugins {

using engine::MethodCall;
using engine::Responder;
using engine::Value;
using engine::ValueMap;

WindowManagerPlugin::WindowManagerPlugin(std::shared_ptr<engine::Messenger> messenger,
                                         GtkWindow* window)
    : channel_(std::move(messenger), kWindowManagerChannel, engine::Side::Platform),
      window_(window) {
  channel_.setMethodCallHandler(
      [this](const MethodCall& call, std::shared_ptr<Responder> r) { handle(call, r); });
  GtkWidget* w = GTK_WIDGET(window_);
  gtk_widget_add_events(w, GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(w, "delete-event", G_CALLBACK(onDeleteEvent), this);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(onFocusIn), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(onFocusOut), this);
  g_signal_connect(w, "window-state-event", G_CALLBACK(onWindowState), this);
  g_signal_connect(w, "configure-event", G_CALLBACK(onConfigure), this);
  g_signal_connect(w, "map", G_CALLBACK(onMap), this);
  g_signal_connect(w, "unmap", G_CALLBACK(onUnmap), this);
  g_object_weak_ref(G_OBJECT(window_), onWindowDestroyed, this);
}

WindowManagerPlugin::~WindowManagerPlugin() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_object_weak_unref(G_OBJECT(window_), onWindowDestroyed, this);
  }
}

void WindowManagerPlugin::onWindowDestroyed(gpointer self, GObject*) {
  static_cast<WindowManagerPlugin*>(self)->window_ = nullptr;
}

void WindowManagerPlugin::emit(const char* eventName) {
  channel_.invokeMethod("onEvent", ValueMap{{"eventName", eventName}});
}

namespace {

ValueMap sizeValue(int width, int height) { return {{"width", width}, {"height", height}}; }

bool hasState(GdkWindow* gdk, GdkWindowState flag) {
  return gdk && (gdk_window_get_state(gdk) & flag) != 0;
}

}  // namespace

void WindowManagerPlugin::handle(const MethodCall& call, std::shared_ptr<Responder> r) {
  const std::string& m = call.method;
  const Value& args = call.arguments;
  if (!window_) {
    r->error("no_window", "the window is gone");
    return;
  }
  GtkWidget* w = GTK_WIDGET(window_);
  GdkWindow* gdk = gtk_widget_get_window(w);

  if (m == "ensureInitialized") {
    r->success();
  } else if (m == "waitUntilReadyToShow") {
    if (gtk_widget_get_realized(w)) {
      r->success();
    } else {
      // Answer once the window has its native counterpart.
      auto* held = new std::shared_ptr<Responder>(r);
      g_signal_connect_data(
          w, "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
            auto* p = static_cast<std::shared_ptr<Responder>*>(data);
            (*p)->success();
          }),
          held,
          [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<Responder>*>(data); },
          GConnectFlags(0));
    }
  } else if (m == "setSize") {
    gtk_window_resize(window_, static_cast<int>(args["width"].asDouble()),
                      static_cast<int>(args["height"].asDouble()));
    r->success();
  } else if (m == "getSize") {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    r->success(sizeValue(width, height));
  } else if (m == "getBounds") {
    int x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_position(window_, &x, &y);
    gtk_window_get_size(window_, &width, &height);
    r->success(ValueMap{{"x", x}, {"y", y}, {"width", width}, {"height", height}});
  } else if (m == "center") {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    GdkDisplay* display = gtk_widget_get_display(w);
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk)
                              : gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) {
      GdkRectangle area;
      gdk_monitor_get_workarea(monitor, &area);
      gtk_window_move(window_, area.x + (area.width - width) / 2,
                      area.y + (area.height - height) / 2);
    }
    r->success();
  } else if (m == "getDevicePixelRatio") {
    r->success(static_cast<double>(gtk_widget_get_scale_factor(w)));
  } else if (m == "setMinimumSize") {
    // Sizes arrive in physical pixels with the ratio they were computed with; GTK wants
    // logical pixels.
    double ratio = args["devicePixelRatio"].asDouble(1.0);
    if (ratio <= 0) ratio = 1.0;
    minimum_.min_width = static_cast<int>(args["width"].asDouble() / ratio);
    minimum_.min_height = static_cast<int>(args["height"].asDouble() / ratio);
    hasMinimum_ = true;
    gtk_window_set_geometry_hints(window_, nullptr, &minimum_, GDK_HINT_MIN_SIZE);
    r->success();
  } else if (m == "getMinimumSize") {
    r->success(hasMinimum_ ? sizeValue(minimum_.min_width, minimum_.min_height) : sizeValue(0, 0));
  } else if (m == "setSkipTaskbar") {
    gtk_window_set_skip_taskbar_hint(window_, args["isSkipTaskbar"].asBool());
    r->success();
  } else if (m == "isSkipTaskbar") {
    r->success(static_cast<bool>(gtk_window_get_skip_taskbar_hint(window_)));
  } else if (m == "setTitle") {
    gtk_window_set_title(window_, args["title"].asString().c_str());
    r->success();
  } else if (m == "getTitle") {
    const char* title = gtk_window_get_title(window_);
    r->success(title ? title : "");
  } else if (m == "show") {
    gtk_widget_show(w);
    r->success();
  } else if (m == "hide") {
    gtk_widget_hide(w);
    r->success();
  } else if (m == "isVisible") {
    r->success(static_cast<bool>(gtk_widget_get_visible(w)));
  } else if (m == "focus") {
    gtk_window_present(window_);
    r->success();
  } else if (m == "isFocused") {
    r->success(static_cast<bool>(gtk_window_is_active(window_)));
  } else if (m == "isFullScreen") {
    r->success(hasState(gdk, GDK_WINDOW_STATE_FULLSCREEN));
  } else if (m == "setFullScreen") {
    if (args["isFullScreen"].asBool()) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
    r->success();
  } else if (m == "isMaximized") {
    r->success(hasState(gdk, GDK_WINDOW_STATE_MAXIMIZED));
  } else if (m == "maximize") {
    gtk_window_maximize(window_);
    r->success();
  } else if (m == "unmaximize") {
    gtk_window_unmaximize(window_);
    r->success();
  } else if (m == "isMinimized") {
    r->success(hasState(gdk, GDK_WINDOW_STATE_ICONIFIED));
  } else if (m == "minimize") {
    gtk_window_iconify(window_);
    r->success();
  } else if (m == "restore") {
    gtk_window_deiconify(window_);
    gtk_window_present(window_);
    r->success();
  } else if (m == "setBrightness") {
    // GTK draws the window's own parts (title bar, GTK controls) dark when the application
    // prefers the dark variant of the theme.
    const std::string& brightness = args["brightness"].asString();
    if (brightness != "dark" && brightness != "light") {
      r->error("bad_argument", "brightness is \"dark\" or \"light\"");
      return;
    }
    brightness_ = brightness;
    g_object_set(gtk_widget_get_settings(w), "gtk-application-prefer-dark-theme",
                 brightness_ == "dark", nullptr);
    r->success();
  } else if (m == "getBrightness") {
    r->success(brightness_);
  } else if (m == "setPreventClose") {
    preventClose_ = args["isPreventClose"].asBool();
    r->success();
  } else if (m == "isPreventClose") {
    r->success(preventClose_);
  } else if (m == "close") {
    gtk_window_close(window_);
    r->success();
  } else if (m == "destroy") {
    r->success();
    gtk_widget_destroy(w);
  } else {
    r->notImplemented();
  }
}

gboolean WindowManagerPlugin::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  if (!self->preventClose_) return FALSE;  // let the window close
  self->emit("close");
  return TRUE;
}

gboolean WindowManagerPlugin::onFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->emit("focus");
  return FALSE;
}

gboolean WindowManagerPlugin::onFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->emit("blur");
  return FALSE;
}

gboolean WindowManagerPlugin::onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  const GdkWindowState changed = event->changed_mask;
  const GdkWindowState now = event->new_window_state;
  self->state_ = now;
  if (changed & GDK_WINDOW_STATE_MAXIMIZED) {
    self->emit(now & GDK_WINDOW_STATE_MAXIMIZED ? "maximize" : "unmaximize");
  }
  if (changed & GDK_WINDOW_STATE_ICONIFIED) {
    self->emit(now & GDK_WINDOW_STATE_ICONIFIED ? "minimize" : "restore");
  }
  if (changed & GDK_WINDOW_STATE_FULLSCREEN) {
    self->emit(now & GDK_WINDOW_STATE_FULLSCREEN ? "enter-full-screen" : "leave-full-screen");
  }
  return FALSE;
}

gboolean WindowManagerPlugin::onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* self = static_cast<WindowManagerPlugin*>(data);
  // X11 gives no end-of-drag signal, so each change is both the ongoing and the finished event.
  if (event->width != self->lastWidth_ || event->height != self->lastHeight_) {
    self->lastWidth_ = event->width;
    self->lastHeight_ = event->height;
    self->emit("resize");
    self->emit("resized");
  }
  if (event->x != self->lastX_ || event->y != self->lastY_) {
    self->lastX_ = event->x;
    self->lastY_ = event->y;
    self->emit("move");
    self->emit("moved");
  }
  return FALSE;
}

void WindowManagerPlugin::onMap(GtkWidget*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->emit("show");
}

void WindowManagerPlugin::onUnmap(GtkWidget*, gpointer data) {
  static_cast<WindowManagerPlugin*>(data)->emit("hide");
}

void windowManagerPluginRegister(engine::Registrar& registrar) {
  GtkWindow* window = registrar.window();
  if (!window) {
    g_warning("window_manager: the view is not inside a window");
    return;
  }
  registrar.keepAlive(std::make_shared<WindowManagerPlugin>(registrar.messenger(), window));
}

}  // namespace plugins
