// larkbay-standin: runs the stand-in service with demo data until it is stopped.
// Prints "http://127.0.0.1:PORT/" on the first line of standard output.
#include <glib-unix.h>
#include <glib.h>

#include <iostream>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

int main() {
  standin::StandinService service;
  standin::installDemoData(service);
  service.setAnswerHeartbeats(true);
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
  return 0;
}
