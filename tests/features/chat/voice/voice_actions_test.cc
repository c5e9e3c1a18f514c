// The voice actions against a scripted plugin, so the order of answers is the test's.
#include <gtest/gtest.h>

#include "features/chat/chat_load_slots.h"
#include "features/chat/voice_message_player.h"
#include "tests/features/chat/voice/voice_env.h"

namespace {

using voicetest::FakeBubble;
using voicetest::ScriptedAudioPlugin;

// Relative voice addresses are joined to this base, which ends in a slash. The loads are answered
// by the scripted plugin.
constexpr char kBase[] = "http://127.0.0.1:9/audio/";
// This is the value expected in the Referer header of network loads.
constexpr char kOrigin[] = "https://www.larkbay.test";

class VoiceActionsTest : public voicetest::VoiceTestBase {
 protected:
  void SetUp() override {
    // The base and origin are set and the plugin is attached before the messenger becomes the
    // platform's, so the first call already finds both.
    useAudioBase(kBase, kOrigin);
    plugin_ = std::make_unique<ScriptedAudioPlugin>(messenger_);
    core::setPlatformMessenger(messenger_);
  }
  void TearDown() override {
    // The base class cleans up while the scripted plugin still exists, so a call made during that
    // cleanup can still reach it.
    VoiceTestBase::TearDown();
    plugin_.reset();
  }

  // The running task is returned without waiting, so a test can start a second press meanwhile, or
  // collect a failure with get().
  core::LaunchedTask<void> press(const std::shared_ptr<FakeBubble>& bubble) {
    return core::launch(chat::toggleVoicePlayback(*container_, bubble));
  }
  // Presses the bubble and lets its load succeed.
  void play(const std::shared_ptr<FakeBubble>& bubble, std::int64_t durationMs = 2000) {
    auto run = press(bubble);
    // A load must exist and still be waiting. In a test that plays twice, lastLoad() may at first
    // be the earlier load, but that one is already answered, so the second condition holds out for
    // the new one. A failed ASSERT here leaves this helper, not the test that called it.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return plugin_->lastLoad() && plugin_->waiting(plugin_->lastLoad()->playerId); }));
    plugin_->answerLoad(plugin_->lastLoad()->playerId, durationMs);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
    // An exception from the press is rethrown here, so a failed play is not missed.
    run.get();
    // The press may be done before the player reports that it plays, so that state is waited for
    // separately.
    ASSERT_TRUE(testsupport::runLoopUntil([] { return chat::VoiceMessagePlayer::instance().playing(); }));
  }

  std::unique_ptr<ScriptedAudioPlugin> plugin_;
};

TEST_F(VoiceActionsTest, TheSameMessageAgainStopsItAndResetsItsBubble) {
  auto a = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 5);
  play(a);
  EXPECT_EQ(playingId(), "m-a");
  EXPECT_GE(a->refreshes, 1);

  // No load is answered for this press, because stopping must finish without one.
  auto again = press(a);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return again.done(); }));
  again.get();
  EXPECT_EQ(playingId(), "");
  EXPECT_FALSE(a->dragging);
  EXPECT_EQ(a->progress, 0);
  EXPECT_EQ(a->position, 0);
  EXPECT_FALSE(chat::VoiceMessagePlayer::instance().hasPlayer());
  EXPECT_EQ(plugin_->count(core::audio::kRelease), 1);
  EXPECT_EQ(plugin_->loaded().size(), 1u);  // stopping does not play it again
}

TEST_F(VoiceActionsTest, StartingAnotherMessageStopsTheOneThatPlays) {
  auto a = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 5);
  auto b = std::make_shared<FakeBubble>("m-b", "voice/b.m4a", 5);
  play(a);
  const std::string first = plugin_->lastLoad()->playerId;
  std::vector<std::string> marks;
  // Listening starts after A's mark was set, so the first value recorded is the change made by the
  // second press. The returned subscription is held until the test ends.
  auto watch = container_->get(chat::playingVoiceMessageIdProvider)
                   ->listen([&](const std::string& id) { marks.push_back(id); });
  play(b);
  EXPECT_EQ(playingId(), "m-b");
  EXPECT_EQ(plugin_->count(core::audio::kRelease, first), 1);
  // A's mark went before B's came.
  ASSERT_FALSE(marks.empty());
  EXPECT_EQ(marks.front(), "");
  EXPECT_EQ(marks.back(), "m-b");
}

// The first press's load is still under way when the second comes: only the second plays,
// the first player is released once and says nothing over the second.
TEST_F(VoiceActionsTest, TwoQuickPressesPlayOnlyTheSecond) {
  auto a = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 5);
  auto b = std::make_shared<FakeBubble>("m-b", "voice/b.m4a", 5);
  auto first = press(a);
  auto second = press(b);
  // Both loads must have been asked for before the players are told apart; loaded() keeps them in
  // the order of the presses.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return plugin_->loaded().size() == 2; }));
  const std::string playerA = plugin_->loaded()[0];
  const std::string playerB = plugin_->loaded()[1];
  EXPECT_FALSE(plugin_->waiting(playerA));  // its release failed the load
  plugin_->answerLoad(playerB, 2000);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done() && second.done(); }));
  // Being overtaken is not an error for the first press: it ends normally although its load
  // failed.
  EXPECT_NO_THROW(first.get());
  EXPECT_NO_THROW(second.get());
  testsupport::drainLoop();
  EXPECT_EQ(playingId(), "m-b");
  EXPECT_TRUE(chat::VoiceMessagePlayer::instance().playing());
  EXPECT_EQ(plugin_->count(core::audio::kRelease, playerA), 1);
  // A's player was never started, so no sound of the first message could come before the second.
  EXPECT_EQ(plugin_->count(core::audio::kStart, playerA), 0);
  EXPECT_EQ(plugin_->count(core::audio::kRelease, playerB), 0);
}

TEST_F(VoiceActionsTest, TheEndOfTheAudioClearsTheMarkWithNoBubbleLeft) {
  {
    // The test's own reference to the bubble ends with this scope. The mark must stay after that,
    // and still be cleared when the audio finishes.
    auto a = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 5);
    play(a);
  }  // the bubble's row went away
  ASSERT_EQ(playingId(), "m-a");
  plugin_->finish(plugin_->lastLoad()->playerId);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return playingId().empty(); }));
  EXPECT_FALSE(chat::VoiceMessagePlayer::instance().playing());
}

TEST_F(VoiceActionsTest, AnUnplayableSourceSetsNoMarkAndFailsThePress) {
  // The plugin sees resolved addresses, so the one it refuses includes the base.
  plugin_->unplayable = {std::string(kBase) + "voice/missing.m4a"};
  auto a = std::make_shared<FakeBubble>("m-a", "voice/missing.m4a", 5);
  auto run = press(a);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  // The failure is kept in the task until get() rethrows it, which is why run.done() is already
  // true here.
  EXPECT_THROW(run.get(), core::PlatformError);
  testsupport::drainLoop();
  EXPECT_EQ(playingId(), "");
  EXPECT_FALSE(chat::VoiceMessagePlayer::instance().hasPlayer());
  // The player made for the failed load is still released once, and it was never started.
  EXPECT_EQ(plugin_->count(core::audio::kRelease), 1);
  EXPECT_EQ(plugin_->count(core::audio::kStart), 0);
}

TEST_F(VoiceActionsTest, AddressesResolveAgainstTheAudioBaseAndNetworkOnesCarryTheReferer) {
  struct Case {
    std::string audioUrl;
    std::string source;
  };
  const Case cases[] = {
      {"voice/a.m4a", std::string(kBase) + "voice/a.m4a"},
      {"https://cdn.example.com/v/b.mp3", "https://cdn.example.com/v/b.mp3"},
      {"http://cdn.example.com/v/c.mp3", "http://cdn.example.com/v/c.mp3"},
      {"/etc/passwd", std::string(kBase) + "/etc/passwd"},  // never a local file
      {"", ""},
  };
  // Addresses with http or https pass unchanged, and others are appended to the base as they
  // stand, so "/etc/passwd" gives two slashes in a row. An empty address stays empty and does not
  // become the bare base.
  for (const Case& c : cases) EXPECT_EQ(chat::resolveVoiceSource(c.audioUrl), c.source) << c.audioUrl;

  auto b = std::make_shared<FakeBubble>("m-b", "https://cdn.example.com/v/b.mp3", 5);
  play(b);
  const auto* load = plugin_->lastLoad();
  EXPECT_EQ(load->arguments[core::audio::kSourceKey].asString(), "https://cdn.example.com/v/b.mp3");
  EXPECT_EQ(load->arguments[core::audio::kHeadersKey]["Referer"].asString(), kOrigin);

  // A local file is asked for without headers.
  auto local = core::launch(chat::VoiceMessagePlayer::instance().playVoiceMessage("/tmp/x.m4a"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return plugin_->lastLoad() != load; }));
  // Both a missing header map and an empty one are accepted. This load calls the player directly,
  // past resolveVoiceSource, which is how a local path gets there at all.
  EXPECT_FALSE(plugin_->lastLoad()->arguments[core::audio::kHeadersKey].isMap() &&
               !plugin_->lastLoad()->arguments[core::audio::kHeadersKey].asMap().empty());
}

TEST_F(VoiceActionsTest, SeeksToTheNearestSecondAndAZeroSecondMessageCountsAsOne) {
  struct Case {
    std::int64_t seconds;
    double value;
    std::int64_t expectMs;
  };
  // The target is the fraction times the length, rounded to whole seconds. For 10 seconds, 0.25
  // gives 2.5 and goes up to 3,000 ms, while 0.24 gives 2.4 and goes down to 2,000 ms. A length of
  // 0 counts as 1, so 0.6 seeks to 1,000 ms and 0.4 to 0.
  const Case cases[] = {{0, 0.6, 1000}, {0, 0.4, 0}, {10, 0.25, 3000}, {10, 0.24, 2000}, {4, 1.0, 4000}};
  auto bubble = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 10);
  play(bubble);
  for (const Case& c : cases) {
    // Each case has a fresh bubble with the id of the playing message but its own length, so
    // nothing carries over from the case before.
    auto target = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", c.seconds);
    target->dragging = true;
    // The scripted plugin reports this position, so it agrees with where the seek should land.
    plugin_->positionMs = c.expectMs;
    const int refreshes = target->refreshes;
    core::blockOn(chat::endVoiceSeek(target, c.value));
    const auto* seek = [&]() -> const ScriptedAudioPlugin::Call* {
      // The plugin keeps its calls from the whole test, so the search runs from the newest back to
      // find the latest seek.
      for (auto it = plugin_->calls.rbegin(); it != plugin_->calls.rend(); ++it) {
        if (it->method == core::audio::kSeek) return &*it;
      }
      return nullptr;
    }();
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->arguments[core::audio::kPositionKey].asInt(), c.expectMs) << c.seconds << " " << c.value;
    EXPECT_FALSE(target->dragging);
    // The bubble keeps the exact fraction where it was let go, although the seek went to a whole
    // second: 0.25 stays 0.25 and does not become 0.3.
    EXPECT_EQ(target->progress, c.value);
    EXPECT_EQ(target->refreshes, refreshes + 1);
  }
  // The progress the bubbles show follows the player.
  plugin_->positionMs = 1000;
  // The seek makes the player take up the new position before the progress is read.
  core::blockOn(chat::VoiceMessagePlayer::instance().seekVoiceMessage(std::chrono::seconds(1)));
  auto progress = chat::voicePlaybackProgress(10);
  ASSERT_TRUE(progress.has_value());
  // The fraction uses the 2,000 ms that play() gave as the loaded duration, not the 10 seconds
  // passed in: 1,000 / 2,000 is 0.5.
  EXPECT_DOUBLE_EQ(progress->progress, 0.5);
  EXPECT_EQ(progress->positionSeconds, 1);
}

TEST_F(VoiceActionsTest, OpeningAChatOrLeavingTheChatPageStopsPlayback) {
  // Installing fills the stop slot that is called below in place of a real change of chat.
  chat::installVoicePlayback();
  auto& stop = chat::chatLoadSlots().stopVoicePlayback;
  ASSERT_TRUE(stop);
  auto a = std::make_shared<FakeBubble>("m-a", "voice/a.m4a", 5);
  // The second round shows that playback can start again after a stop and that the same slot still
  // works.
  for (int round = 0; round < 2; ++round) {
    play(a);
    ASSERT_EQ(playingId(), "m-a");
    stop(*container_);  // started, not waited for
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return playingId().empty(); }));
    EXPECT_FALSE(chat::VoiceMessagePlayer::instance().hasPlayer());
    // The release can reach the plugin after the mark is cleared, so it is waited for too. The
    // count covers both rounds, so it must be 1 and then 2.
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return plugin_->count(core::audio::kRelease) == round + 1; }));
  }
}

}  // namespace
