#include "features/me/teen_mode.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "tests/support/loop.h"

namespace {

// The data folder of this program, set before GLib reads it: the notifiers open the
// default store themselves when none is open, and must never touch the user's.
const std::string& teenDataHome() {
  static testsupport::TempDir dir;
  static const bool set = g_setenv("XDG_DATA_HOME", dir.path().c_str(), TRUE);
  (void)set;
  return dir.path();
}
const bool kTeenDataHomeReady = !teenDataHome().empty();

// Makes `path` a pipe: a store opened on it waits, off the main loop, until feedPipe()
// hands it `text`, so the test decides when the load finishes.
void makePipe(const std::string& path) {
  g_mkdir_with_parents(core::dataDirectory().c_str(), 0700);
  g_unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}
void feedPipe(const std::string& path, const std::string& text) {
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
}

TEST(TeenModePasswordTest, ChecksRunInOrderAndCountCharacters) {
  const struct {
    const char* typed;
    std::optional<std::string> error;
  } cases[] = {
      {"", me::kTeenPasswordEmptyText},
      {"123", me::kTeenPasswordLengthText},
      {"12345", me::kTeenPasswordLengthText},
      {"12 34", me::kTeenPasswordLengthText},
      // Not trimmed: a blank is a character like any other.
      {" 123", me::kTeenPasswordDigitsText},
      {"12a4", me::kTeenPasswordDigitsText},
      // Four characters of several bytes each: the length check passes, the digit one not.
      {"１２３４", me::kTeenPasswordDigitsText},
      {"٠١٢٣", me::kTeenPasswordDigitsText},
      {"12３4", me::kTeenPasswordDigitsText},
      {"0000", std::nullopt},
      {"2580", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(me::teenModePasswordError(c.typed), c.error) << c.typed;
}

TEST(TeenModeAnswerTest, OnlyCodeOneAccepts) {
  const struct {
    const char* body;
    std::optional<bool> accepted;  // none: not an answer at all
    std::optional<std::string> msg;
  } cases[] = {
      {R"({"code":1,"msg":"ok","data":null})", true, std::nullopt},
      {R"({"code":0,"msg":"密码错误"})", false, "密码错误"},
      {R"({"code":-1})", false, std::nullopt},
      {R"({"code":"1","msg":"x"})", false, "x"},
      {R"({"code":0,"msg":5})", false, std::nullopt},
      {"<html>502</html>", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"[1]", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto answer = me::decodeTeenModeAnswer(c.body);
    ASSERT_EQ(answer.has_value(), c.accepted.has_value()) << c.body;
    if (!answer) continue;
    EXPECT_EQ(answer->accepted, *c.accepted) << c.body;
    EXPECT_EQ(answer->msg, c.msg) << c.body;
  }
}

class TeenModeNotifierTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testsupport::drainLoop();
    core::setPreferencesStore(nullptr);
  }

  // Writes `stored` under "teenageMode" (nothing when null) to `path`.
  static void writeStored(const std::string& path, const nlohmann::json& stored) {
    nlohmann::json file = nlohmann::json::object();
    if (!stored.is_null()) file[app::kTeenageModeKey] = stored;
    std::ofstream(path) << file.dump();
  }

  testsupport::TempDir dir_;
  std::string path_ = dir_.file("preferences.json");
};

TEST_F(TeenModeNotifierTest, LoadsTheStoredBoolOnly) {
  const struct {
    nlohmann::json stored;
    bool on;
  } cases[] = {{nullptr, false}, {true, true}, {false, false},
               {"true", false},  {1, false},   {nlohmann::json::array({true}), false}};
  for (const auto& c : cases) {
    writeStored(path_, c.stored);
    core::setPreferencesStore(core::blockOn(core::Preferences::open(path_)));
    core::Container container;
    // The store is open, so the first reader already sees the stored value.
    EXPECT_EQ(container.get(me::teenModeProvider)->state(), c.on) << c.stored.dump();
  }
}

TEST_F(TeenModeNotifierTest, SetTeenModeNotifiesAndReachesTheFile) {
  writeStored(path_, nullptr);
  auto store = core::blockOn(core::Preferences::open(path_));
  core::setPreferencesStore(store);
  core::Container container;
  auto teen = container.get(me::teenModeProvider);
  std::vector<bool> heard;
  auto sub = teen->listen([&](const bool& on) { heard.push_back(on); });
  teen->setTeenMode(true);
  EXPECT_TRUE(teen->state());
  EXPECT_EQ(store->getBool(app::kTeenageModeKey), true);
  core::blockOn(store->flush());
  EXPECT_EQ(core::blockOn(core::Preferences::open(path_))->getBool(app::kTeenageModeKey), true);
  teen->setTeenMode(false);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
  EXPECT_EQ(store->getBool(app::kTeenageModeKey), false);

  // Signing out clears the store; the value in memory stays until the program ends.
  teen->setTeenMode(true);
  store->clear();
  EXPECT_TRUE(container.get(me::teenModeProvider)->state());
}

TEST_F(TeenModeNotifierTest, TheStoredValueArrivesWithTheLoadAndASwitchBeforeItIsKept) {
  // No store yet: the notifier opens the default file itself, off the main loop.
  const std::string path = core::Preferences::defaultPath();
  {
    core::setPreferencesStore(nullptr);
    makePipe(path);
    core::Container container;
    auto teen = container.get(me::teenModeProvider);
    EXPECT_FALSE(teen->state());  // the first frame shows the community
    feedPipe(path, R"({"teenageMode": true})");
    ASSERT_TRUE(testsupport::runLoopUntil([] { return core::preferencesStore() != nullptr; }));
    testsupport::drainLoop();
    EXPECT_TRUE(teen->state());
  }
  core::setPreferencesStore(nullptr);
  makePipe(path);
  core::Container container;
  auto teen = container.get(me::teenModeProvider);
  teen->setTeenMode(true);
  feedPipe(path, R"({"teenageMode": false})");
  ASSERT_TRUE(testsupport::runLoopUntil([] { return core::preferencesStore() != nullptr; }));
  testsupport::drainLoop();
  EXPECT_TRUE(teen->state());
  EXPECT_EQ(core::preferencesStore()->getBool(app::kTeenageModeKey), true);
  core::blockOn(core::preferencesStore()->flush());
}

}  // namespace
