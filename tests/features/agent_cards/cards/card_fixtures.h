// Texts of agent messages shared by the card tests.
#pragma once

#include <string>

#include "features/agent_cards/a2ui/messages.h"

namespace cardtest {

// The id goes into the JSON as it is, so pass plain names without quotes. The theme is raw JSON,
// such as an object; an empty one leaves the key out instead of sending an empty value.
inline std::string createSurface(const std::string& id, const std::string& theme = "") {
  return R"({"version":"v0.9","createSurface":{"surfaceId":")" + id + R"(","catalogId":")" +
         a2ui::kBasicCatalogId + "\"" + (theme.empty() ? "" : ",\"theme\":" + theme) + "}}";
}

// The root Column names "t" as its only child, so each call defines two components and shows one
// label.
inline std::string textComponents(const std::string& id, const std::string& text) {
  return R"({"version":"v0.9","updateComponents":{"surfaceId":")" + id +
         R"(","components":[{"id":"root","component":"Column","children":["t"]},)" +
         R"({"id":"t","component":"Text","text":")" + text + R"("}]}})";
}

inline std::string deleteSurface(const std::string& id) {
  return R"({"version":"v0.9","deleteSurface":{"surfaceId":")" + id + R"("}})";
}

inline std::string fenced(const std::string& json) { return "```json\n" + json + "\n```"; }

}  // namespace cardtest
