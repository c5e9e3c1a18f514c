#include "core/config/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "tests/support/loop.h"

namespace {

struct Env {
  std::map<std::string, std::string> vars;
  const char* operator()(const char* name) const {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  }
};

TEST(Settings, EnvNamesAreUpperSnakeCase) {
  EXPECT_EQ(core::settingEnvName("chatApiBase"), "LARKBAY_CHAT_API_BASE");
  EXPECT_EQ(core::settingEnvName("websocketUrl"), "LARKBAY_WEBSOCKET_URL");
  EXPECT_EQ(core::settingEnvName("tokenIv"), "LARKBAY_TOKEN_IV");
}

TEST(Settings, DefaultThenFileThenVariable) {
  testsupport::TempDir dir;
  const std::string path = dir.file("settings.json");
  std::ofstream(path) << R"({"chatApiBase": "http://127.0.0.1:9/", "webApiBase": "http://file/",
                           "tokenKey": 5})";
  Env env{{{"LARKBAY_WEB_API_BASE", "http://env/"}}};
  std::vector<std::string> warnings;
  core::Settings s =
      core::loadSettings(path, env, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(s.chatApiBase, "http://127.0.0.1:9/");  // file over default
  EXPECT_EQ(s.webApiBase, "http://env/");           // variable over file
  EXPECT_EQ(s.tokenKey, "meadowStoneQuiz7");        // a non-text value is ignored
  EXPECT_EQ(s.tokenIv, "harborLightWaves");         // default
  EXPECT_TRUE(warnings.empty());

  // No file at all: defaults, no warning.
  core::Settings none = core::loadSettings(dir.file("absent.json"), Env{},
                                           [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_EQ(none.chatApiBase, "https://chat-api.larkbay.example/");
  EXPECT_TRUE(warnings.empty());
}

TEST(Settings, MalformedFileWarnsOnceAndKeepsDefaults) {
  testsupport::TempDir dir;
  const std::string path = dir.file("settings.json");
  std::ofstream(path) << "{ not json";
  Env env{{{"LARKBAY_CHAT_API_BASE", "http://env/"}}};
  std::vector<std::string> warnings;
  core::Settings s =
      core::loadSettings(path, env, [&](const std::string& w) { warnings.push_back(w); });
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(path), std::string::npos);
  EXPECT_EQ(s.chatApiBase, "http://env/");
  EXPECT_EQ(s.webApiBase, "https://web-api.larkbay.example/");
}

TEST(Settings, BadBytesInTheFileOrAVariableBecomeReplacementCharacters) {
  testsupport::TempDir dir;
  const std::string path = dir.file("settings.json");
  // One bad byte no longer costs the whole file.
  std::ofstream(path)
      << "{\"chatApiBase\": \"http://127.0.0.1:9/\", \"webApiBase\": \"http://w\xFF/\"}";
  Env env{{{"LARKBAY_WEBSOCKET_URL", "ws://127.0.0.1:9/\xC0\xAF"}}};
  std::vector<std::string> warnings;
  core::Settings s =
      core::loadSettings(path, env, [&](const std::string& w) { warnings.push_back(w); });
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(s.chatApiBase, "http://127.0.0.1:9/");
  EXPECT_EQ(s.webApiBase, "http://w\xEF\xBF\xBD/");
  EXPECT_EQ(s.websocketUrl, "ws://127.0.0.1:9/\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
