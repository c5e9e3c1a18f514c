#include "tests/support/loop.h"

#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <stdexcept>

namespace testsupport {

namespace {
bool gDisplay = false;
}

void setHaveDisplay(bool v) { gDisplay = v; }
bool haveDisplay() { return gDisplay; }

bool runLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const gint64 deadline = g_get_monotonic_time() + timeout.count() * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(200);
  }
  return true;
}

void drainLoop(int maxRounds) {
  for (int i = 0; i < maxRounds && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

namespace {
void removeTree(const std::string& path) {
  GDir* dir = g_dir_open(path.c_str(), 0, nullptr);
  if (dir) {
    while (const char* name = g_dir_read_name(dir)) {
      std::string child = path + "/" + name;
      if (g_file_test(child.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(child.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        removeTree(child);
      } else {
        g_unlink(child.c_str());
      }
    }
    g_dir_close(dir);
  }
  g_rmdir(path.c_str());
}
}  // namespace

TempDir::TempDir() {
  GError* error = nullptr;
  gchar* dir = g_dir_make_tmp("larkbay-test-XXXXXX", &error);
  if (!dir) {
    std::string msg = error ? error->message : "unknown";
    g_clear_error(&error);
    throw std::runtime_error("cannot make a temporary folder: " + msg);
  }
  path_ = dir;
  g_free(dir);
}

TempDir::~TempDir() { removeTree(path_); }

int freeLoopbackPort(bool udp) {
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4,
                                 udp ? G_SOCKET_TYPE_DATAGRAM : G_SOCKET_TYPE_STREAM,
                                 udp ? G_SOCKET_PROTOCOL_UDP : G_SOCKET_PROTOCOL_TCP, nullptr);
  if (!socket) return 0;
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
  int port = 0;
  if (g_socket_bind(socket, any, TRUE, nullptr)) {
    if (GSocketAddress* bound = g_socket_get_local_address(socket, nullptr)) {
      port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
  }
  g_object_unref(any);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

}  // namespace testsupport
