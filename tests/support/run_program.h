// Runs a helper program (node, python3) to its end, for tests that check against a peer.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

namespace testsupport {

struct ProgramResult {
  bool ok = false;  // started and exited with status 0
  std::string out;
  std::string err;  // its standard error, or why it could not start
};

// `argv[0]` is looked up in PATH; `workDir` empty keeps the current folder.
inline ProgramResult runProgram(std::vector<std::string> argv, const std::string& workDir = "") {
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ProgramResult result;
  const bool started =
      g_spawn_sync(workDir.empty() ? nullptr : workDir.c_str(), args.data(), nullptr,
                   G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
  result.out = out ? out : "";
  result.err = err ? err : "";
  g_free(out);
  g_free(err);
  if (!started) {
    result.err = error->message;
    g_clear_error(&error);
    return result;
  }
  result.ok = g_spawn_check_wait_status(status, nullptr);
  return result;
}

}  // namespace testsupport
