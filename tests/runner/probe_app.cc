// A stand-in application library for runner tests: reports what the runner handed it
// (arguments, plugin order, window title style and size) to $LARKBAY_PROBE_OUT and quits.
// With $LARKBAY_PROBE_STAY it stays instead: it hides the window (as closing to the tray
// does) and writes "hidden=1", then for every link handed over "link=<uri>" and, a moment
// later, "visible=<0|1>".
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace {

struct Probe {
  std::vector<std::string> arguments;
  GtkWidget* view;
  int settledPolls = 0;
  // The application-links plugin's answer, as the app asks for it.
  std::unique_ptr<engine::MethodChannel> appLinks;
  bool startLinkAnswered = false;
  std::string startLink;
};

void report(Probe* probe) {
  std::ofstream out(g_getenv("LARKBAY_PROBE_OUT"));
  out << "argc=" << probe->arguments.size() << "\n";
  for (const auto& a : probe->arguments) out << "arg=" << a << "\n";
  engine::View* view = engine::View::fromWidget(probe->view);
  std::string names;
  for (const auto& n : view->registry().pluginNames()) names += (names.empty() ? "" : ",") + n;
  out << "plugins=" << names << "\n";
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(probe->view));
  const char* title = gtk_window_get_title(window);
  out << "title=" << (title ? title : "(null)") << "\n";
  GtkWidget* titlebar = gtk_window_get_titlebar(window);
  if (titlebar && GTK_IS_HEADER_BAR(titlebar)) {
    out << "titlebar=headerbar:" << gtk_header_bar_get_title(GTK_HEADER_BAR(titlebar)) << ":"
        << (gtk_header_bar_get_show_close_button(GTK_HEADER_BAR(titlebar)) ? "close" : "noclose")
        << "\n";
  } else {
    out << "titlebar=" << (titlebar ? "other" : "none") << "\n";
  }
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  out << "size=" << width << "x" << height << "\n";
  out << "view_is_child=" << (gtk_bin_get_child(GTK_BIN(window)) == probe->view ? 1 : 0) << "\n";
  out << "start_link=" << probe->startLink << "\n";
  out << "view_has_focus=" << (gtk_widget_has_focus(probe->view) ? 1 : 0) << "\n";
}

gboolean poll(gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(probe->view);
  if (!gtk_widget_get_mapped(window) || !probe->startLinkAnswered) return G_SOURCE_CONTINUE;
  // Give the window manager a few turns to send its configure events.
  if (++probe->settledPolls < 5) return G_SOURCE_CONTINUE;
  report(probe);
  delete probe;
  g_application_quit(g_application_get_default());
  return G_SOURCE_REMOVE;
}

void append(const std::string& line) {
  std::ofstream out(g_getenv("LARKBAY_PROBE_OUT"), std::ios::app);
  out << line << "\n";
}

struct Stay {
  GtkWidget* view;
  std::unique_ptr<engine::MethodChannel> appLinks;
};

gboolean hideOnceMapped(gpointer data) {
  auto* stay = static_cast<Stay*>(data);
  GtkWidget* window = gtk_widget_get_toplevel(stay->view);
  if (!gtk_widget_get_mapped(window)) return G_SOURCE_CONTINUE;
  gtk_widget_hide(window);
  append("hidden=1");
  return G_SOURCE_REMOVE;
}

void stayAndListen(const engine::EntryContext* context) {
  auto* stay = new Stay{context->view, nullptr};  // lives as long as the process
  stay->appLinks = std::make_unique<engine::MethodChannel>(context->messenger, "app_links");
  stay->appLinks->setMethodCallHandler(
      [stay](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method == "onLink") {
          append("link=" + call.arguments["uri"].asString());
          g_timeout_add(
              200,
              [](gpointer data) -> gboolean {
                GtkWidget* window = gtk_widget_get_toplevel(static_cast<Stay*>(data)->view);
                append(std::string("visible=") + (gtk_widget_get_visible(window) ? "1" : "0"));
                return G_SOURCE_REMOVE;
              },
              stay);
        }
        r->success();
      });
  g_timeout_add(50, hideOnceMapped, stay);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void larkbay_app_entry(
    const engine::EntryContext* context) {
  if (g_getenv("LARKBAY_PROBE_STAY")) {
    stayAndListen(context);
    return;
  }
  auto* probe = new Probe();
  probe->arguments = context->arguments;
  probe->view = context->view;
  probe->appLinks = std::make_unique<engine::MethodChannel>(context->messenger, "app_links");
  probe->appLinks->invokeMethod("getInitialLink", {}, [probe](const engine::MethodResult& r) {
    probe->startLink = r.ok() && r.value().isString() ? r.value().asString() : "(none)";
    probe->startLinkAnswered = true;
  });
  g_timeout_add(50, poll, probe);
}
