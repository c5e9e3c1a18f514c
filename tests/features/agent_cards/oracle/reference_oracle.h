// The reference implementation of A2UI v0.9 (@a2ui/web_core) run by node from the oracle's
// folder (A2UI_ORACLE_DIR). scripts/install-deps.sh installs it into the project's npm
// prefix; tests never install anything.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/loop.h"
#include "tests/support/run_program.h"

namespace cardtest {

// "" when the reference is installed, else why the test cannot run.
inline std::string referenceOracleMissing() {
  const char* prefix = g_getenv("LARKBAY_NPM_PREFIX");
  const std::string base =
      prefix && *prefix ? prefix : std::string(g_get_home_dir()) + "/.cache/larkbay-npm";
  if (g_file_test((base + "/node_modules/@a2ui/web_core").c_str(), G_FILE_TEST_IS_DIR)) return "";
  return "the oracle is not installed in " + base + " (scripts/install-deps.sh installs it)";
}

// `script` of the oracle's folder on `input` (written to a file); its output as JSON, null
// (and a failure) when it did not run.
inline nlohmann::json runReferenceOracle(const std::string& script, const nlohmann::json& input) {
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/input.json";
  std::ofstream(file) << input.dump();
  const auto result = testsupport::runProgram({"node", script, file}, A2UI_ORACLE_DIR);
  if (!result.ok) {
    ADD_FAILURE() << script << ": " << result.err;
    return nullptr;
  }
  return nlohmann::json::parse(result.out, nullptr, false);
}

}  // namespace cardtest
