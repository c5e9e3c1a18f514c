// larkbay-standin: runs the stand-in service with demo data until it is stopped.
// Prints "http://127.0.0.1:PORT/" on the first line of standard output.
//   --port N      listen on port N (default: one the system picks)
//   --state FILE  start from the demo state saved in FILE and keep saving to it, so that a
//                 restarted stand-in carries on with what the client did
#include <glib-unix.h>
#include <glib.h>

#include <iostream>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_service.h"

namespace {

constexpr guint kStateSaveSeconds = 1;
constexpr int kUsageError = 2;
constexpr int kStateError = 1;

struct Saver {
  std::string path;
  std::string written;  // what the file holds now

  void save() {
    std::string text = standin::demoStateJson().dump();
    if (text == written) return;
    std::string error;
    if (standin::saveDemoState(path, &error)) {
      written = std::move(text);
    } else {
      std::cerr << "larkbay-standin: cannot save the demo state: " << error << std::endl;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  gint port = 0;
  gchar* statePath = nullptr;
  const GOptionEntry options[] = {
      {"port", 0, 0, G_OPTION_ARG_INT, &port, "Port to listen on (0: any free one)", "N"},
      {"state", 0, 0, G_OPTION_ARG_FILENAME, &statePath, "Demo state file to start from and save",
       "FILE"},
      {}};
  GOptionContext* context = g_option_context_new("- the stand-in service with demo data");
  g_option_context_add_main_entries(context, options, nullptr);
  GError* error = nullptr;
  const bool parsed = g_option_context_parse(context, &argc, &argv, &error);
  g_option_context_free(context);
  if (!parsed || port < 0 || port > G_MAXUINT16) {
    std::cerr << "larkbay-standin: " << (error ? error->message : "bad port") << std::endl;
    if (error) g_error_free(error);
    return kUsageError;
  }

  standin::StandinService service(port);
  standin::installDemoData(service);
  standin::installNewVersionDemo(service);
  service.setAnswerHeartbeats(true);
  Saver saver;
  if (statePath) {
    saver.path = statePath;
    g_free(statePath);
    std::string failure;
    if (!standin::loadDemoState(saver.path, &failure)) {
      std::cerr << "larkbay-standin: cannot use the demo state " << saver.path << ": " << failure
                << std::endl;
      return kStateError;
    }
    saver.save();
    g_timeout_add_seconds(
        kStateSaveSeconds,
        [](gpointer s) -> gboolean {
          static_cast<Saver*>(s)->save();
          return G_SOURCE_CONTINUE;
        },
        &saver);
  }
  std::cout << service.baseUrl() << std::endl;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  if (!saver.path.empty()) saver.save();
  return 0;
}
