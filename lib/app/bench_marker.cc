#include "app/bench_marker.h"

#include <cstdio>

namespace app {

namespace {

struct Watch {
  GtkWidget* content;
  int width;
  int height;
  gulong handler = 0;
  GdkFrameClock* clock = nullptr;
};

void onAfterPaint(GdkFrameClock* clock, gpointer data) {
  auto* w = static_cast<Watch*>(data);
  if (!w->content) return;  // the content is gone; nothing to measure any more
  GtkWidget* toplevel = gtk_widget_get_toplevel(w->content);
  if (!gtk_widget_get_mapped(w->content) || !GTK_IS_WINDOW(toplevel)) return;
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
  if (width != w->width || height != w->height) return;
  std::printf("%s first-frame %lld\n", kBenchEnv, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
  g_signal_handler_disconnect(clock, w->handler);
  g_object_remove_weak_pointer(G_OBJECT(w->content), reinterpret_cast<gpointer*>(&w->content));
  g_object_unref(clock);
  delete w;
}

void attach(Watch* w) {
  if (w->clock || !w->content) return;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(w->content);
  if (!clock) return;
  w->clock = GDK_FRAME_CLOCK(g_object_ref(clock));
  w->handler = g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), w);
}

}  // namespace

bool benchMarkersWanted() { return g_getenv(kBenchEnv) != nullptr; }

void markStartStep(const char* name) {
  if (!benchMarkersWanted()) return;
  std::printf("%s step %s %lld\n", kBenchEnv, name, static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
}

void markFirstContentFrame(Gtk::Widget& content, int width, int height) {
  auto* w = new Watch{content.gobj(), width, height};
  g_object_add_weak_pointer(G_OBJECT(w->content), reinterpret_cast<gpointer*>(&w->content));
  if (content.get_realized()) {
    attach(w);
  } else {
    content.signal_realize().connect([w] { attach(w); });
  }
}

}  // namespace app
