/*
 * Runs a dbus-daemon as a child process for the object's lifetime: the constructor reads the bus
 * address from the child's standard output, and the destructor kills and reaps it.
 */
#include "tests/support/private_bus.h"

namespace testsupport {

PrivateSessionBus::PrivateSessionBus() {
  GError* error = nullptr;
  daemon_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", "--session",
                             "--nofork", "--print-address=1", nullptr);
  if (!daemon_) {
    g_clear_error(&error);
    return;
  }
  // The daemon prints its address as its first line once it listens.
  GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
  gchar* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
  // End of output or a read error gives null and leaves the address empty.
  if (line) address_ = line;
  g_free(line);
  g_object_unref(lines);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (!daemon_) return;
  g_subprocess_force_exit(daemon_);
  g_subprocess_wait(daemon_, nullptr, nullptr);
  g_object_unref(daemon_);
}

}  // namespace testsupport
