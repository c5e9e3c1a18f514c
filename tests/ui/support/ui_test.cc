#include "tests/ui/support/ui_test.h"

#include <glib/gstdio.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>

#include <cstdlib>

#include "tests/support/loop.h"
#include "tests/support/synth_keys.h"
#include "ui/theme/theme_css.h"

namespace uitest {

namespace {

GdkDevice* pointer() {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

void sendButton(GdkWindow* window, GdkEventType type, double x, double y) {
  GdkEvent* ev = gdk_event_new(type);
  ev->button.window = GDK_WINDOW(g_object_ref(window));
  ev->button.send_event = TRUE;
  ev->button.time = GDK_CURRENT_TIME;
  ev->button.x = x;
  ev->button.y = y;
  ev->button.button = 1;
  gdk_event_set_device(ev, pointer());
  gtk_main_do_event(ev);
  gdk_event_free(ev);
}

// <build>/snapshots: next to bin/, where the test programs are.
std::string snapshotDir() {
  if (const char* bin = std::getenv("LARKBAY_BIN_DIR")) return std::string(bin) + "/../snapshots";
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  gchar* dir = g_path_get_dirname(exe ? exe : ".");
  std::string out = std::string(dir) + "/../snapshots";
  g_free(dir);
  g_free(exe);
  return out;
}

}  // namespace

void initGtkmm() {
  static const bool done = [] {
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

TestWindow::TestWindow(int width, int height) : window_((initGtkmm(), Gtk::WINDOW_TOPLEVEL)) {
  usePalette(ui::ChatThemeMode::light);
  window_.set_default_size(width, height);
  window_.resize(width, height);
  window_.show();
  settle();
}

TestWindow::~TestWindow() {
  window_.hide();
  settle();
}

void TestWindow::setContent(Gtk::Widget& content) {
  if (window_.get_child()) window_.remove();
  window_.add(content);
  content.show_all();
  settle();
}

void TestWindow::settle() { uitest::settle(); }

void settle() {
  for (int i = 0; i < 5; ++i) {
    testsupport::drainLoop();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // Lay out now rather than at the next frame clock tick.
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* l = toplevels; l; l = l->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(l->data))) {
        gtk_container_check_resize(GTK_CONTAINER(l->data));
      }
    }
    g_list_free(toplevels);
  }
}

void pressKey(Gtk::Window& window, unsigned keyval) {
  testsupport::pressKey(window.get_window()->gobj(), keyval);
  settle();
}

void typeCharacter(Gtk::Window& window, gunichar c) {
  testsupport::typeCharacter(window.get_window()->gobj(), c);
}

namespace {
// An input-only window of the widget itself (event boxes that paint nothing have one).
GdkWindow* inputWindowOf(Gtk::Widget& widget) {
  GdkWindow* parent = widget.get_window()->gobj();
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == widget.gobj()) return GDK_WINDOW(l->data);
  }
  return nullptr;
}
}  // namespace

void clickAt(Gtk::Widget& widget, double x, double y) {
  GdkWindow* w = widget.get_window()->gobj();
  if (GdkWindow* input = inputWindowOf(widget)) {
    w = input;
  } else if (!widget.get_has_window()) {
    // Widgets without their own window share their parent's: make the point window-relative.
    const Gtk::Allocation a = widget.get_allocation();
    x += a.get_x();
    y += a.get_y();
  }
  sendButton(w, GDK_BUTTON_PRESS, x, y);
  sendButton(w, GDK_BUTTON_RELEASE, x, y);
  settle();
}

void crossing(Gtk::Widget& widget, bool enter) {
  GdkEvent* ev = gdk_event_new(enter ? GDK_ENTER_NOTIFY : GDK_LEAVE_NOTIFY);
  ev->crossing.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  ev->crossing.send_event = TRUE;
  ev->crossing.time = GDK_CURRENT_TIME;
  ev->crossing.detail = GDK_NOTIFY_ANCESTOR;
  ev->crossing.mode = GDK_CROSSING_NORMAL;
  gdk_event_set_device(ev, pointer());
  gtk_widget_event(GTK_WIDGET(widget.gobj()), ev);
  gdk_event_free(ev);
  settle();
}

void usePalette(ui::ChatThemeMode mode) {
  ui::applyPalette(mode);
  ui::refreshThemeCss();
  settle();
}

Cairo::RefPtr<Cairo::ImageSurface> render(Gtk::Widget& widget, ui::Argb background) {
  settle();
  const int w = std::max(1, widget.get_allocated_width());
  const int h = std::max(1, widget.get_allocated_height());
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  auto cr = Cairo::Context::create(surface);
  cr->set_source_rgba(ui::redOf(background), ui::greenOf(background), ui::blueOf(background),
                      ui::alphaOf(background));
  cr->paint();
  gtk_widget_draw(widget.gobj(), cr->cobj());
  surface->flush();
  return surface;
}

std::string writeSnapshot(Gtk::Widget& widget, const std::string& name, ui::Argb background) {
  auto surface = render(widget, background);
  const std::string path = snapshotDir() + "/" + name + ".png";
  gchar* dir = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(dir, 0755);
  g_free(dir);
  surface->write_to_png(path);
  return path;
}

ui::Argb pixelAt(Gtk::Widget& widget, int x, int y, ui::Argb background) {
  auto surface = render(widget, background);
  const unsigned char* data = surface->get_data();
  const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * surface->get_stride());
  std::uint32_t p = row[x];  // premultiplied
  const unsigned a = p >> 24;
  if (a == 0) return 0;
  auto un = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match) {
  if (match(root)) return &root;
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return nullptr;
  Gtk::Widget* found = nullptr;
  using State = std::pair<const std::function<bool(Gtk::Widget&)>*, Gtk::Widget**>;
  State state{&match, &found};
  // forall also reaches internal children (a button's label).
  gtk_container_forall(
      container->gobj(),
      [](GtkWidget* child, gpointer data) {
        auto* s = static_cast<State*>(data);
        if (*s->second) return;
        if (Gtk::Widget* w = Glib::wrap(child)) *s->second = findWidget(*w, *s->first);
      },
      &state);
  return found;
}

Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text) {
  return findWidget(root, [&](Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    return label && label->get_text() == text;
  });
}

Gtk::Widget* findButton(Gtk::Widget& root, const std::string& text) {
  return findWidget(root, [&](Gtk::Widget& w) {
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    if (!button) return false;
    if (button->get_label() == text) return true;
    return findLabel(*button, text) != nullptr;
  });
}

Gtk::Widget* findByClass(Gtk::Widget& root, const std::string& cssClass) {
  return findWidget(root,
                    [&](Gtk::Widget& w) { return w.get_style_context()->has_class(cssClass); });
}

Gtk::Entry* findEntry(Gtk::Widget& root, const std::string& placeholder) {
  return dynamic_cast<Gtk::Entry*>(findWidget(root, [&](Gtk::Widget& w) {
    auto* entry = dynamic_cast<Gtk::Entry*>(&w);
    return entry && entry->get_placeholder_text() == placeholder && entry->get_mapped();
  }));
}

void clickMiddle(Gtk::Widget& widget) {
  clickAt(widget, widget.get_allocated_width() / 2.0, widget.get_allocated_height() / 2.0);
  settle();
}

}  // namespace uitest
