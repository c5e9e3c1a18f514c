// The yardstick of the start-up measurement: a bare gtkmm window of the client's start-up
// size with one Chinese label, marking its first frame the way the client does.
#include <gtkmm.h>

#include <cstdio>

namespace {
constexpr int kWidth = 1040;
constexpr int kHeight = 720;
void onAfterPaint(GdkFrameClock* clock, gpointer window) {
  int w = 0, h = 0;
  gtk_window_get_size(GTK_WINDOW(window), &w, &h);
  if (w != kWidth || h != kHeight) return;
  std::printf("LARKBAY_BENCH first-frame %lld\n", static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(onAfterPaint), window);
}

}  // namespace

int main(int argc, char** argv) {
  auto app =
      Gtk::Application::create(argc, argv, "com.qiaolink.benchbare", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window* window = nullptr;
  app->signal_activate().connect([&] {
    window = new Gtk::Window();
    window->set_default_size(kWidth, kHeight);
    auto* label = Gtk::manage(new Gtk::Label("栎桥 你好，世界"));
    window->add(*label);
    window->show_all();
    app->add_window(*window);
    // The window is realized by now, so it has its frame clock.
    g_signal_connect(gtk_widget_get_frame_clock(GTK_WIDGET(window->gobj())), "after-paint",
                     G_CALLBACK(onAfterPaint), window->gobj());
  });
  const int status = app->run();
  delete window;
  return status;
}
