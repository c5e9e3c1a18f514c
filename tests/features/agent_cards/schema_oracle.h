// A catalog item's data schema checked by python3-jsonschema: whether it is a valid JSON
// Schema, and which of `values` it accepts. Needs A2UI_ORACLE_DIR (the oracle's folder).
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/loop.h"

namespace cardtest {

// Writes a schema and sample values to a temporary file, runs a Python script on it and turns the
// JSON it prints into a verdict. If the process does not start or exits with an error, a test
// failure is recorded and the default verdict is returned, with `schemaValid` false and `valid`
// empty, so callers should check the size before indexing.
struct SchemaVerdict {
  bool schemaValid = false;
  std::vector<bool> valid;  // one per value
};

inline SchemaVerdict jsonSchemaVerdict(const nlohmann::ordered_json& schema,
                                       const std::vector<nlohmann::json>& values) {
  SchemaVerdict verdict;
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/item.json";
  // The unnamed stream is closed at the end of this statement, so the file is complete before
  // python reads it.
  std::ofstream(file) << nlohmann::ordered_json{{"schema", schema}, {"values", values}}.dump();
  std::string script = std::string(A2UI_ORACLE_DIR) + "/check_item_schema.py";
  // These are borrowed pointers, so `script` and `file` must outlive the spawn. The null ends the
  // list.
  std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), script.data(),
                             const_cast<char*>(file.c_str()), nullptr};
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                    &status, nullptr)) {
    ADD_FAILURE() << "python3 did not start";
    return verdict;
  }
  // Copied into strings first, so the glib buffers can be freed before any of the returns below.
  const std::string text = out ? out : "";
  const std::string errors = err ? err : "";
  g_free(out);
  g_free(err);
  if (!g_spawn_check_wait_status(status, nullptr)) {
    ADD_FAILURE() << errors;
    return verdict;
  }
  const nlohmann::json answer = nlohmann::json::parse(text);
  verdict.schemaValid = answer["schemaValid"].get<bool>();
  for (const auto& v : answer["valid"]) verdict.valid.push_back(v.get<bool>());
  return verdict;
}

}  // namespace cardtest
