#include "plugins/file_saver_plugin.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/plugins/plugin_test_util.h"

namespace {

using engine::ValueMap;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

engine::Value saveArgs(const std::string& name, const std::string& ext, const std::string& data) {
  return ValueMap{{"name", name},
                  {"bytes", engine::Bytes(data.begin(), data.end())},
                  {"ext", ext},
                  {"mimeType", "image/png"}};
}

TEST(FileSaverPlugin, WritesIntoTheFolderWithoutOverwritingOrEscapingIt) {
  testsupport::TempDir dir;
  auto messenger = engine::Messenger::create();
  const std::string downloads = dir.file("Downloads");  // created on first save
  plugins::FileSaverPlugin plugin(messenger, downloads);
  engine::MethodChannel app(messenger, plugins::kFileSaverChannel);

  const engine::Value first = plugintest::value(app, "saveFile", saveArgs("card", "png", "PNG1"));
  EXPECT_EQ(first.asString(), downloads + "/card.png");
  EXPECT_EQ(readFile(downloads + "/card.png"), "PNG1");

  const engine::Value second = plugintest::value(app, "saveFile", saveArgs("card", "png", "PNG2"));
  EXPECT_EQ(second.asString(), downloads + "/card (1).png");
  EXPECT_EQ(readFile(downloads + "/card.png"), "PNG1");

  const engine::Value escaped =
      plugintest::value(app, "saveFile", saveArgs("../../outside", "png", "x"));
  EXPECT_EQ(escaped.asString(), downloads + "/outside.png");

  EXPECT_FALSE(plugintest::call(app, "saveFile", ValueMap{{"name", "x"}}).ok());
}

TEST(FileSaverPlugin, ReportsTheSystemReasonWhenTheFolderCannotBeWritten) {
  testsupport::TempDir dir;
  const std::string blocked = dir.file("blocked");
  { std::ofstream(blocked) << "a file, not a folder"; }
  auto messenger = engine::Messenger::create();
  plugins::FileSaverPlugin plugin(messenger, blocked + "/sub");
  engine::MethodChannel app(messenger, plugins::kFileSaverChannel);
  const engine::MethodResult r = plugintest::call(app, "saveFile", saveArgs("a", "png", "x"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "save_failed");
  EXPECT_EQ(r.error().message.rfind("open failed: ", 0), 0u) << r.error().message;
}

}  // namespace
