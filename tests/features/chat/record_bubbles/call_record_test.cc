// The call record bubbles: their title and where a tap leads in one-to-one and group chats.
#include "features/chat/views/call_record_bubble.h"
#include "tests/features/chat/record_bubbles/record_env.h"

namespace {

TEST(CallRecordTitle, LiveTypeOrTheDefault) {
  core::MessageItem m;
  EXPECT_EQ(chat::callRecordTitle(m, false), "语音通话");
  EXPECT_EQ(chat::callRecordTitle(m, true), "视频通话");
  m.content.set_livetype("通话时长 00:12");
  EXPECT_EQ(chat::callRecordTitle(m, false), "通话时长 00:12");
  EXPECT_EQ(chat::callRecordTitle(m, true), "通话时长 00:12");
}

class CallRecordTest : public recordtest::RecordTest {
 protected:
  // Taps a record of each kind in a chat of `type`; the calls the taps asked for.
  std::vector<std::string> tapBoth(const std::string& chatId, proto::ChatType type) {
    openChat(chatId, type);
    calls_.clear();
    auto* voice = show(Gtk::make_managed<chat::VoiceCallRecordBubble>(
        *container_, message("m-voice", proto::CONTENT_TYPE_LIVE_AUDIO, "left")));
    auto* video = show(Gtk::make_managed<chat::VideoCallRecordBubble>(
        *container_, message("m-video", proto::CONTENT_TYPE_LIVE_VIDEO, "right")));
    EXPECT_NE(uitest::findLabel(*voice, "点击拨打"), nullptr);
    EXPECT_NE(uitest::findLabel(*video, "视频通话"), nullptr);
    // A real click on the voice card, the programmatic tap for the video one.
    uitest::clickMiddle(*voice->card());
    video->card()->activate();
    clearWindow();
    return calls_;
  }
};

TEST_F(CallRecordTest, OneToOneRecordsCallThePeerBack) {
  EXPECT_EQ(tapBoth("u-peer", proto::CT_P2P),
            (std::vector<std::string>{"voice u-peer [u-peer;]", "video u-peer [u-peer;]"}));
  EXPECT_EQ(tapBoth("bot-1", proto::CT_BOT),
            (std::vector<std::string>{"voice bot-1 [bot-1;]", "video bot-1 [bot-1;]"}));
}

// Both kinds join the group's room named by the record; a video record no longer calls the
// group's id as if it were a person.
TEST_F(CallRecordTest, GroupRecordsJoinTheRoomOfTheCall) {
  EXPECT_EQ(tapBoth("g-1", proto::CT_GROUP),
            (std::vector<std::string>{"room g-1 2 m-voice", "room g-1 2 m-video"}));
}

TEST_F(CallRecordTest, EmptySlotsOnlyLogAndNoChatShowsNothing) {
  chat::callSlots() = {};
  openChat("u-peer", proto::CT_P2P);
  auto* voice = show(Gtk::make_managed<chat::VoiceCallRecordBubble>(
      *container_, message("m-voice", proto::CONTENT_TYPE_LIVE_AUDIO, "left")));
  voice->tap();  // nothing to call: logged, no crash
  EXPECT_TRUE(calls_.empty());
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  uitest::settle();
  EXPECT_EQ(voice->card(), nullptr);
}

}  // namespace
