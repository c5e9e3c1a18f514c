#include "features/me/message_notice.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "tests/support/loop.h"

namespace {

using me::MessageNoticeSettings;

// The data folder of this program, set before GLib reads it (for the store opened by the
// notifier itself).
const std::string& dataHome() {
  static testsupport::TempDir dir;
  static const bool set = g_setenv("XDG_DATA_HOME", dir.path().c_str(), TRUE);
  (void)set;
  return dir.path();
}
const bool kDataHomeReady = !dataHome().empty();

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class MessageNoticeTest : public ::testing::Test {
 protected:
  void TearDown() override { core::setPreferencesStore(nullptr); }

  // Opens a store holding `stored` under "msgNotice" (nothing when null) as the process's.
  std::shared_ptr<core::Preferences> openStore(const nlohmann::json& stored) {
    nlohmann::json file = nlohmann::json::object();
    if (!stored.is_null()) file[me::kMsgNoticeKey] = stored;
    writeFile(path_, file.dump());
    auto store = core::blockOn(core::Preferences::open(path_));
    core::setPreferencesStore(store);
    return store;
  }
  // The switches a fresh container's notifier shows once its load has run.
  MessageNoticeSettings loaded() {
    core::Container container;
    auto notifier = container.get(me::messageNoticeProvider);
    testsupport::drainLoop();
    return notifier->state();
  }

  testsupport::TempDir dir_;
  std::string path_ = dir_.file("preferences.json");
};

TEST_F(MessageNoticeTest, LoadsTheStoredSwitches) {
  const MessageNoticeSettings off{};
  const MessageNoticeSettings on{true, true, true};
  struct Case {
    nlohmann::json stored;
    MessageNoticeSettings expected;
  };
  const Case cases[] = {
      {nullptr, off},
      {nlohmann::json::array(), off},
      {{"1"}, off},
      {{"1", "1"}, off},
      {{"1", "0", "1"}, {true, false, true}},
      {{"0", "1", "0"}, {false, true, false}},
      {{"1", "1", "1", "1"}, on},
      {{"0", "true", ""}, off},
      {{"1 ", "yes", "1"}, {false, false, true}},
      // Not a list of texts.
      {"111", off},
      {{1, 1, 1}, off},
      {true, off},
  };
  for (const Case& c : cases) {
    openStore(c.stored);
    EXPECT_EQ(loaded(), c.expected) << c.stored.dump();
  }
}

TEST_F(MessageNoticeTest, AValueOfAnotherTypeLeavesTheSwitchesAsTheyAre) {
  auto store = openStore({"1", "1", "1"});
  core::Container container;
  auto notifier = container.get(me::messageNoticeProvider);
  testsupport::drainLoop();
  ASSERT_EQ(notifier->state(), (MessageNoticeSettings{true, true, true}));

  for (const nlohmann::json& other : {nlohmann::json("1,1,1"), nlohmann::json({1, 0, 1})}) {
    // Rewritten from outside, then loaded again.
    writeFile(path_, nlohmann::json{{me::kMsgNoticeKey, other}}.dump());
    core::setPreferencesStore(core::blockOn(core::Preferences::open(path_)));
    core::blockOn(notifier->loadMessageNotice());
    EXPECT_EQ(notifier->state(), (MessageNoticeSettings{true, true, true})) << other.dump();
  }
  // A missing value, by contrast, turns them all off.
  writeFile(path_, "{}");
  core::setPreferencesStore(core::blockOn(core::Preferences::open(path_)));
  core::blockOn(notifier->loadMessageNotice());
  EXPECT_EQ(notifier->state(), MessageNoticeSettings{});
}

TEST_F(MessageNoticeTest, SavedSwitchesAreShownAtOnceAndLoadAfterARestart) {
  auto store = openStore(nullptr);
  {
    core::Container container;
    auto notifier = container.get(me::messageNoticeProvider);
    testsupport::drainLoop();
    std::vector<MessageNoticeSettings> heard;
    auto sub = notifier->listen([&](const MessageNoticeSettings& s) { heard.push_back(s); });
    notifier->saveMessageNotice({false, true, false});
    EXPECT_EQ(me::messageNotice(container), (MessageNoticeSettings{false, true, false}));
    EXPECT_EQ(heard, (std::vector<MessageNoticeSettings>{{false, true, false}}));
    core::blockOn(store->flush());
  }
  // The next run reads the file anew.
  core::setPreferencesStore(nullptr);
  auto reopened = core::blockOn(core::Preferences::open(path_));
  EXPECT_EQ(reopened->getStringList(me::kMsgNoticeKey), (std::vector<std::string>{"0", "1", "0"}));
  core::setPreferencesStore(reopened);
  EXPECT_EQ(loaded(), (MessageNoticeSettings{false, true, false}));
}

// Before start-up has opened the store the notifier opens it itself; a choice made while
// that runs is kept and stored, not replaced by the older stored value.
TEST_F(MessageNoticeTest, AChoiceMadeWhileTheStoreOpensIsKept) {
  const std::string defaultPath = core::Preferences::defaultPath();
  ASSERT_EQ(defaultPath.rfind(dataHome(), 0), 0u);
  writeFile(defaultPath, nlohmann::json{{me::kMsgNoticeKey, {"1", "1", "1"}}}.dump());
  core::setPreferencesStore(nullptr);

  // The save comes first for sure: the opening may finish within the start of the load.
  auto notifier = core::makeHolder<me::MessageNoticeNotifier>();
  EXPECT_EQ(notifier->state(), MessageNoticeSettings{});
  notifier->saveMessageNotice({true, false, false});
  notifier->startLoad();
  ASSERT_TRUE(testsupport::runLoopUntil([] { return core::preferencesStore() != nullptr; }));
  testsupport::drainLoop();
  EXPECT_EQ(notifier->state(), (MessageNoticeSettings{true, false, false}));
  EXPECT_EQ(core::preferencesStore()->getStringList(me::kMsgNoticeKey),
            (std::vector<std::string>{"1", "0", "0"}));
  core::blockOn(core::preferencesStore()->flush());
}

}  // namespace
