// The voice bubbles on the one voice player (a scripted audio plugin answers): one message
// plays at a time, its slider moves and seeks, and a stop or the end puts it back to 0.
#include <gtkmm/scale.h>

#include "features/chat/message_list.h"
#include "features/chat/views/audio_message_bubble.h"
#include "tests/features/chat/record_bubbles/record_env.h"

namespace {

TEST(VoiceAddress, ResolvedOnTheAudioBase) {
  core::Settings s = core::settings();
  s.audioCdnBase = "https://audio.larkbay.test/";
  core::setSettings(s);
  core::resetCdnBases();
  EXPECT_EQ(chat::resolveVoiceUrl("http://a.test/v.mp3"), "http://a.test/v.mp3");
  EXPECT_EQ(chat::resolveVoiceUrl("https://a.test/v.m4a"), "https://a.test/v.m4a");
  EXPECT_EQ(chat::resolveVoiceUrl("voice/abc.m4a"), "https://audio.larkbay.test/voice/abc.m4a");
  EXPECT_EQ(chat::resolveVoiceUrl(""), "");
}

TEST(VoiceDuration, MinutesAndTwoDigitSeconds) {
  EXPECT_EQ(chat::formatDuration(0), "0:00");
  EXPECT_EQ(chat::formatDuration(9), "0:09");
  EXPECT_EQ(chat::formatDuration(75), "1:15");
  EXPECT_EQ(chat::formatDuration(600), "10:00");
  EXPECT_EQ(chat::formatDuration(3600), "60:00");
}

class VoiceBubbleTest : public recordtest::RecordTest {
 protected:
  void SetUp() override {
    RecordTest::SetUp();
    if (IsSkipped()) return;
    openChat("u-peer", proto::CT_P2P);
  }

  chat::VoiceMessageBubble* voice(const std::string& msgId, std::int64_t seconds,
                                  const std::string& position = "left") {
    return show(Gtk::make_managed<chat::VoiceMessageBubble>(*container_, position, seconds,
                                                            "voice/" + msgId + ".m4a", msgId,
                                                            "u-peer"));
  }
  // Presses the play button and lets the load answer.
  void play(chat::VoiceMessageBubble& b, std::int64_t durationMs) {
    const std::size_t before = audio_->loaded().size();
    uitest::clickMiddle(*b.playButton());
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return audio_->loaded().size() > before; }));
    audio_->answerLoad(audio_->lastLoad()->playerId, durationMs);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return b.isPlaying(); }));
    uitest::settle();
  }
  std::vector<std::int64_t> seeks() const {
    std::vector<std::int64_t> at;
    for (const auto& c : audio_->calls) {
      if (c.method == core::audio::kSeek) at.push_back(c.arguments[core::audio::kPositionKey].asInt());
    }
    return at;
  }
};

TEST_F(VoiceBubbleTest, StartingBWhileAPlaysPutsABack) {
  auto* a = voice("m-a", 3);
  auto* b = voice("m-b", 1, "right");
  play(*a, 3000);
  EXPECT_EQ(playingId(), "m-a");
  EXPECT_EQ(audio_->lastLoad()->arguments[core::audio::kSourceKey].asString(),
            "http://127.0.0.1:9/audio/voice/m-a.m4a");
  audio_->positionMs = 1200;
  a->syncVoiceProgress();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return a->playedText() == "0:01"; }));
  EXPECT_TRUE(a->slider()->get_sensitive());
  EXPECT_FALSE(b->slider()->get_sensitive());

  play(*b, 1000);
  EXPECT_EQ(playingId(), "m-b");
  EXPECT_FALSE(a->isPlaying());
  EXPECT_EQ(a->progress(), 0);
  EXPECT_EQ(a->playedText(), "0:00");
  EXPECT_FALSE(a->slider()->get_sensitive());
  EXPECT_EQ(b->playButton()->get_accessible()->get_name(), "暂停语音");
  EXPECT_EQ(a->playButton()->get_accessible()->get_name(), "播放语音");
}

TEST_F(VoiceBubbleTest, PauseAndTheEndReturnToZero) {
  auto* a = voice("m-a", 3);
  play(*a, 3000);
  audio_->positionMs = 2100;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    a->syncVoiceProgress();
    return a->playedText() == "0:02";
  }));
  EXPECT_NEAR(a->progress(), 0.7, 0.01);
  // The pause sign: stopped, the mark gone, the slider at 0:00.
  uitest::clickMiddle(*a->playButton());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !a->isPlaying(); }));
  EXPECT_EQ(playingId(), "");
  EXPECT_EQ(a->playedText(), "0:00");
  EXPECT_EQ(a->slider()->get_value(), 0);

  // Played again, it ends by itself: the player's report brings the play sign back.
  play(*a, 3000);
  audio_->finish(audio_->lastLoad()->playerId);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !a->isPlaying(); }));
  EXPECT_EQ(playingId(), "");
  EXPECT_EQ(a->progress(), 0);
  EXPECT_FALSE(a->slider()->get_sensitive());
}

TEST_F(VoiceBubbleTest, TheSliderFollowsADragAndSeeksOnRelease) {
  auto* a = voice("m-a", 4);
  auto* idle = voice("m-idle", 4);
  // A message that does not play keeps its slider where it is.
  idle->beginDrag();
  idle->dragTo(0.5);
  EXPECT_FALSE(idle->isDragging());
  EXPECT_EQ(idle->playedText(), "0:00");

  play(*a, 4000);
  a->beginDrag();
  a->dragTo(0.6);
  EXPECT_TRUE(a->isDragging());
  EXPECT_EQ(a->playedText(), "0:02");  // 2.4 s under the thumb
  audio_->positionMs = 100;
  a->syncVoiceProgress();  // the playing audio does not pull the thumb back
  EXPECT_EQ(a->playedText(), "0:02");
  a->dragTo(0.65);
  EXPECT_EQ(a->playedText(), "0:03");  // 2.6 rounds up
  a->endDrag(0.65);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !seeks().empty(); }));
  EXPECT_EQ(seeks().back(), 3000);
  EXPECT_FALSE(a->isDragging());
}

TEST_F(VoiceBubbleTest, NoDurationReadsOneSecondAndNewBubblesLeaveTheMark) {
  auto* zero = voice("m-zero", 0);
  EXPECT_EQ(zero->totalText(), "0:01");
  EXPECT_EQ(zero->shownDuration(), 1);

  auto* a = voice("m-a", 3);
  play(*a, 3000);
  // Scrolling makes new rows: another bubble of the playing message, and others.
  auto* again = voice("m-a", 3);
  auto* other = voice("m-c", 2);
  EXPECT_EQ(playingId(), "m-a");
  EXPECT_TRUE(again->isPlaying());
  EXPECT_FALSE(other->isPlaying());
  EXPECT_TRUE(a->isPlaying());
  // Only the playing message's bubbles draw again as the position moves.
  const int otherDraws = other->redraws();
  audio_->positionMs = 1500;
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return again->playedText() == "0:01"; }));
  EXPECT_EQ(other->redraws(), otherDraws);
}

TEST_F(VoiceBubbleTest, AudioBubbleShowsTheTranscriptBoxOnlyWithText) {
  core::MessageItem m = message("m-voice", proto::CONTENT_TYPE_AUDIO, "right");
  m.content.set_audiourl("voice/m-voice.m4a");
  m.content.set_audioduration(3);
  auto list = container_->get(chat::messageListProvider, "u-peer");
  list->addMessage(m);
  auto* bare = show(Gtk::make_managed<chat::AudioMessageBubble>(*container_, m, nlohmann::json()));
  ASSERT_NE(bare->voice(), nullptr);
  EXPECT_EQ(bare->transcript(), "");
  EXPECT_EQ(uitest::findByClass(*bare, "voice-transcript"), nullptr);

  // The text arrives later in the chat's list: the box appears under the player.
  core::MessageItem withText = m;
  withText.content.set_text("明天见");
  list->replaceMessage(withText);
  uitest::settle();
  EXPECT_EQ(bare->transcript(), "明天见");
  EXPECT_NE(uitest::findLabel(*bare, "明天见"), nullptr);
}

}  // namespace
