// The message-sound switches across a restart: what the settings store is what the push
// hub of the next run plays by.
#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "core/prefs/preferences.h"
#include "tests/features/conversations/push/push_env.h"
#include "tests/support/loop.h"

namespace {

using namespace pushtest;
using standin::pushes::PushedMessage;

// The data folder of this program, set before GLib reads it: the notifiers open the
// default store themselves when none is open, and must never touch the user's.
const std::string& soundDataHome() {
  static testsupport::TempDir dir;
  static const bool set = g_setenv("XDG_DATA_HOME", dir.path().c_str(), TRUE);
  (void)set;
  return dir.path();
}
const bool kSoundDataHomeReady = !soundDataHome().empty();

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

class SoundRestartTest : public PushTest {
 protected:
  void SetUp() override {
    core::setPreferencesStore(nullptr);
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("u-bob", proto::CT_P2P, "鲍勃"),
              listed("g-quiet", proto::CT_GROUP, "安静群", 0, /*noNotify=*/1)});
  }
  void TearDown() override {
    PushTest::TearDown();
    if (auto store = core::preferencesStore()) core::blockOn(store->flush());
    core::setPreferencesStore(nullptr);
  }

  // One push; true when it started the sound (which is then let finish).
  bool sounds(PushedMessage push) {
    push.msgId = "m" + std::to_string(++pushes_);
    const auto before = plays_.size();
    fire(push);
    if (plays_.size() == before) return false;
    finishSound();
    return true;
  }

  testsupport::TempDir dir_;
  int pushes_ = 0;
};

TEST_F(SoundRestartTest, TheGroupSwitchKeptInTheFileDecidesTheNextRun) {
  const std::string path = dir_.file("preferences.json");
  {
    // The first run turns on "群聊消息" as the dialog does, and ends.
    auto store = core::blockOn(core::Preferences::open(path));
    core::setPreferencesStore(store);
    core::Container firstRun;
    auto notice = firstRun.get(me::messageNoticeProvider);
    me::MessageNoticeSettings next = notice->state();
    next.groupMessages = true;
    notice->saveMessageNotice(next);
    core::blockOn(store->flush());
    core::setPreferencesStore(nullptr);
  }
  nlohmann::json file;
  std::ifstream(path) >> file;
  EXPECT_EQ(file[me::kMsgNoticeKey], nlohmann::json({"0", "1", "0"}));

  // The next run: the hub's first sound decision makes the notifier, which loads the file.
  core::setPreferencesStore(core::blockOn(core::Preferences::open(path)));
  EXPECT_TRUE(sounds(message("", "g-1", proto::CT_GROUP, "u-ann", "安妮")));
  EXPECT_FALSE(sounds(message("", kMe, proto::CT_P2P, "u-bob", "鲍勃")));
  EXPECT_FALSE(sounds(message("", "g-1", proto::CT_GROUP, kMe, kMyNickname)));
  EXPECT_FALSE(sounds(message("", "g-quiet", proto::CT_GROUP, "u-ann", "安妮")));
  ASSERT_FALSE(plays_.empty());
  const std::string source = plays_.front()[core::audio::kSourceKey].asString();
  EXPECT_TRUE(source.ends_with("voice/message.mp3")) << source;
}

TEST_F(SoundRestartTest, APushBeforeTheLoadHasFinishedSeesAllOff) {
  // Every switch is stored on, but no store is open yet: the notifier opens it off the
  // main loop, and the first decision does not wait for that.
  const std::string path = core::Preferences::defaultPath();
  makePipe(path);
  auto group = message("", "g-1", proto::CT_GROUP, "u-ann", "安妮");
  EXPECT_FALSE(sounds(group));
  feedPipe(path, nlohmann::json{{me::kMsgNoticeKey, {"1", "1", "1"}}}.dump());
  ASSERT_TRUE(testsupport::runLoopUntil([] { return core::preferencesStore() != nullptr; }));
  testsupport::drainLoop();
  EXPECT_TRUE(sounds(group));
}

}  // namespace
