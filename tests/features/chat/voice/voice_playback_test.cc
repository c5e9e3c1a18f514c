// The voice player on the real audio plugin, against nginx as the audio CDN.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugins/audio_player_plugin.h"
#include "tests/features/chat/voice/voice_cdn.h"
#include "tests/features/chat/voice/voice_env.h"

// GLib's first quark block, dropped on purpose once GTK and GStreamer share a process, is
// made under _dl_init (or, while GStreamer rebuilds its plugin registry, under
// g_intern_string); matching that frame needs the slow unwinder. playbin, as it goes,
// leaks a few bytes of its HTTP source's context structures (also with no header of ours).
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:g_intern_string\nleak:gst_structure_free\n";
}

namespace {

using voicetest::FakeBubble;
using voicetest::VoiceCdn;

VoiceCdn* cdn = nullptr;

class VoicePlaybackTest : public voicetest::VoiceTestBase {
 protected:
  static void SetUpTestSuite() { cdn = new VoiceCdn; }
  static void TearDownTestSuite() {
    delete cdn;
    cdn = nullptr;
  }

  void SetUp() override {
    if (!cdn->ready()) GTEST_SKIP() << cdn->why();
    useAudioBase(cdn->base(), voicetest::kWebOrigin);
    plugin_ = std::make_unique<plugins::AudioPlayerPlugin>(messenger_, "fakesink sync=true");
    core::setPlatformMessenger(messenger_);
  }
  void TearDown() override {
    VoiceTestBase::TearDown();
    plugin_.reset();
    testsupport::drainLoop();
  }

  void toggle(const std::shared_ptr<FakeBubble>& bubble) {
    core::blockOn(chat::toggleVoicePlayback(*container_, bubble));
  }
  static chat::VoiceMessagePlayer& player() { return chat::VoiceMessagePlayer::instance(); }

  std::size_t requestsFor(const std::string& file) const {
    auto lines = cdn->requests();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(file) != std::string::npos;
    }));
  }

  std::unique_ptr<plugins::AudioPlayerPlugin> plugin_;
};

// Each format plays from a relative key to its end, which clears the mark; every request
// carried the Referer.
TEST_F(VoicePlaybackTest, EachFormatPlaysToItsEndFromTheAudioBase) {
  for (const char* key : {"voice.mp3", "demo/voice.m4a", "voice.opus"}) {
    auto bubble = std::make_shared<FakeBubble>(std::string("m-") + key, key, voicetest::kFixtureSeconds);
    toggle(bubble);
    EXPECT_EQ(playingId(), bubble->msgId()) << key;
    ASSERT_TRUE(testsupport::runLoopUntil([] { return player().playing(); })) << key;
    // MP3 learns its length only while it plays; an Ogg stream read over HTTP never does,
    // and its bubble then shows no progress.
    if (std::string(key) != "voice.opus") {
      EXPECT_TRUE(testsupport::runLoopUntil([] { return player().duration().count() > 0; }))
          << key;
      EXPECT_NEAR(player().duration().count(), voicetest::kFixtureSeconds * 1000, 150) << key;
    }
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return playingId().empty(); })) << key;
    EXPECT_FALSE(player().playing());
    EXPECT_GE(requestsFor(key), 1u) << key;
  }
  for (const std::string& line : cdn->requests()) {
    EXPECT_NE(line.find(std::string("referer=") + voicetest::kWebOrigin), std::string::npos) << line;
    EXPECT_EQ(line.find(" 403 "), std::string::npos) << line;
  }
}

TEST_F(VoicePlaybackTest, TheCdnRefusesASourceWithoutTheReferer) {
  core::AudioPlayer bare;
  EXPECT_THROW(core::blockOn(bare.initialize(cdn->base() + "voice.mp3")), core::PlatformError);
  bool refused = false;
  for (const std::string& line : cdn->requests()) refused = refused || line.find(" 403 ") != std::string::npos;
  EXPECT_TRUE(refused);
}

// Seeking goes on with a Range request that still carries the Referer, and plays from there.
TEST_F(VoicePlaybackTest, SeekingContinuesFromTheReleasedPosition) {
  auto bubble = std::make_shared<FakeBubble>("m-seek", "voice.mp3", voicetest::kFixtureSeconds);
  toggle(bubble);
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().playing(); }));
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().duration().count() > 0; }));
  const std::size_t before = cdn->requests().size();
  core::blockOn(chat::endVoiceSeek(bubble, 0.5));
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().position().count() >= 1000; }));
  // The jump asked the CDN for the rest of the file, with the Referer again.
  bool ranged = false;
  const auto lines = cdn->requests();
  for (std::size_t i = before; i < lines.size(); ++i) {
    ranged = ranged || (lines[i].find(" 206 range=bytes=") != std::string::npos &&
                        lines[i].find("range=bytes=0-") == std::string::npos &&
                        lines[i].find(std::string("referer=") + voicetest::kWebOrigin) != std::string::npos);
  }
  EXPECT_TRUE(ranged);
  auto progress = chat::voicePlaybackProgress(voicetest::kFixtureSeconds);
  ASSERT_TRUE(progress.has_value());
  EXPECT_GT(progress->progress, 0.5);
  EXPECT_EQ(playingId(), "m-seek");
}

TEST_F(VoicePlaybackTest, OneMessageAtATime) {
  auto a = std::make_shared<FakeBubble>("m-a", "voice.opus", voicetest::kFixtureSeconds);
  auto b = std::make_shared<FakeBubble>("m-b", "demo/voice.m4a", voicetest::kFixtureSeconds);
  toggle(a);
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().playing(); }));
  toggle(b);
  EXPECT_EQ(playingId(), "m-b");
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().playing(); }));
  // The same button again stops it.
  toggle(b);
  EXPECT_EQ(playingId(), "");
  EXPECT_FALSE(player().hasPlayer());
  EXPECT_EQ(b->progress, 0);

  // Two quick presses: only the second plays.
  auto first = core::launch(chat::toggleVoicePlayback(*container_, a));
  auto second = core::launch(chat::toggleVoicePlayback(*container_, b));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done() && second.done(); }));
  EXPECT_NO_THROW(first.get());
  EXPECT_NO_THROW(second.get());
  ASSERT_TRUE(testsupport::runLoopUntil([] { return player().playing(); }));
  EXPECT_EQ(playingId(), "m-b");
}

TEST_F(VoicePlaybackTest, AMissingFileSetsNoMark) {
  auto bubble = std::make_shared<FakeBubble>("m-none", "none.mp3", 3);
  EXPECT_THROW(toggle(bubble), core::PlatformError);
  EXPECT_EQ(playingId(), "");
  EXPECT_FALSE(player().hasPlayer());
}

}  // namespace
