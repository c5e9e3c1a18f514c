// A shown window for the menu tests and synthesised pointer and key events.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include "tests/support/loop.h"

namespace menutest {

inline GdkDevice* pointer() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

// A press or release of `button` at (x, y) of the widget's window, from the mouse.
inline bool sendButton(Gtk::Widget& widget, GdkEventType type, guint button, double x = 10,
                       double y = 10, guint state = 0) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = widget.get_window()->gobj();
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.button = button;
  event->button.x = x;
  event->button.y = y;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  event->button.x_root = ox + x;
  event->button.y_root = oy + y;
  event->button.state = state;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(event, pointer());
  gdk_event_set_source_device(event, pointer());
  const bool handled = gtk_widget_event(widget.gobj(), event);
  gdk_event_free(event);
  return handled;
}

inline void rightClick(Gtk::Widget& widget, double x = 10, double y = 10) {
  sendButton(widget, GDK_BUTTON_PRESS, 3, x, y);
  sendButton(widget, GDK_BUTTON_RELEASE, 3, x, y, GDK_BUTTON3_MASK);
}

inline void pressKey(Gtk::Window& window, guint keyval = GDK_KEY_a) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->key.keyval = keyval;
  event->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(GTK_WIDGET(window.gobj()), event);
  gdk_event_free(event);
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "needs a display";
    Gtk::Main::init_gtkmm_internals();
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(400, 300);
    box_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    window_->add(*box_);
  }

  void showWindow() {
    window_->show_all();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return window_->get_mapped(); }));
    testsupport::drainLoop();
  }

  void TearDown() override {
    if (window_) window_->hide();
    box_.reset();
    window_.reset();
    testsupport::drainLoop();
  }

  std::unique_ptr<Gtk::Window> window_;
  std::unique_ptr<Gtk::Box> box_;
};

}  // namespace menutest
