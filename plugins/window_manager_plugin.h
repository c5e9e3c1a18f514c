// Window-manager plugin: the application shapes, shows and closes the main window through
// the "window_manager" channel, and hears its events through the same channel (method
// "onEvent" with {"eventName": ...}).
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kWindowManagerChannel = "window_manager";

class WindowManagerPlugin {
 public:
  WindowManagerPlugin(std::shared_ptr<engine::Messenger> messenger, GtkWindow* window);
  ~WindowManagerPlugin();
  WindowManagerPlugin(const WindowManagerPlugin&) = delete;
  WindowManagerPlugin& operator=(const WindowManagerPlugin&) = delete;

  bool preventClose() const { return preventClose_; }

 private:
  void handle(const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder);
  void emit(const char* eventName);

  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusIn(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onFocusOut(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean onWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static void onMap(GtkWidget*, gpointer self);
  static void onUnmap(GtkWidget*, gpointer self);
  static void onWindowDestroyed(gpointer self, GObject* window);

  engine::MethodChannel channel_;
  GtkWindow* window_;
  bool preventClose_ = false;
  GdkWindowState state_ = GdkWindowState(0);
  int lastX_ = -1, lastY_ = -1, lastWidth_ = -1, lastHeight_ = -1;
  GdkGeometry minimum_{};
  bool hasMinimum_ = false;
  std::string brightness_ = "light";
};

void windowManagerPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
