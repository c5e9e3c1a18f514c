// The clipboard as another program reads it: xclip asks the X server, which asks this
// process, so the loop runs while it waits.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace testsupport {

inline std::string xclipOutput() {
  int out = -1;
  GPid pid = 0;
  std::vector<std::string> argv = {"xclip", "-o", "-selection", "clipboard"};
  try {
    Glib::spawn_async_with_pipes("", argv, Glib::SPAWN_SEARCH_PATH | Glib::SPAWN_DO_NOT_REAP_CHILD,
                                 Glib::SlotSpawnChildSetup(), &pid, nullptr, &out, nullptr);
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << "xclip: " << e.what();
    return {};
  }
  bool exited = false;
  g_child_watch_add(
      pid,
      [](GPid p, gint, gpointer done) {
        *static_cast<bool*>(done) = true;
        g_spawn_close_pid(p);
      },
      &exited);
  runLoopUntil([&] { return exited; });
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  while ((n = read(out, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(out);
  return text;
}

}  // namespace testsupport
