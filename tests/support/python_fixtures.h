// Bytes made by an independent Python encoder (python3-protobuf), for wire tests: the script
// prints one "name hex" line per fixture.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace testsupport {

// Runs /usr/bin/python3 `script` `argument` and returns its fixtures by name; a script that
// cannot start or fails is a test failure (and gives what it printed).
inline std::map<std::string, std::string> pythonFixtures(const std::string& script,
                                                         const std::string& argument) {
  const char* argv[] = {"/usr/bin/python3", script.c_str(), argument.c_str(), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  std::map<std::string, std::string> fixtures;
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                    &out, &err, &status, &error)) {
    ADD_FAILURE() << error->message;
    g_clear_error(&error);
    return fixtures;
  }
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << (err ? err : "");
  std::istringstream lines(out ? out : "");
  std::string name, hex;
  while (lines >> name >> hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    fixtures[name] = bytes;
  }
  g_free(out);
  g_free(err);
  return fixtures;
}

}  // namespace testsupport
