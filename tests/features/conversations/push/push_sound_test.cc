// The message sound and the call invitation at the end of a pushed message's run.
#include <gtest/gtest.h>

#include "core/async/completer.h"
#include "features/conversations/push_hub.h"
#include "tests/features/conversations/push/push_env.h"

namespace {

using namespace pushtest;
using standin::pushes::PushedMessage;

constexpr me::MessageNoticeSettings kAllOn{true, true, true};
constexpr me::MessageNoticeSettings kOnlyUsers{true, false, false};
constexpr me::MessageNoticeSettings kOnlyGroups{false, true, false};
constexpr me::MessageNoticeSettings kOnlyBots{false, false, true};
constexpr me::MessageNoticeSettings kAllButGroups{true, false, true};
constexpr me::MessageNoticeSettings kAllButBots{true, true, false};

class PushSoundTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("u-bob", proto::CT_P2P, "鲍勃"),
              listed("b-9", proto::CT_BOT, "天气机器人"),
              listed("g-quiet", proto::CT_GROUP, "安静群", 0, /*noNotify=*/1)});
  }

  void setNotice(me::MessageNoticeSettings s) {
    container_->get(me::messageNoticeProvider)->saveMessageNotice(s);
  }

  PushedMessage fromBob(const std::string& msgId) {
    return message(msgId, kMe, proto::CT_P2P, "u-bob", "鲍勃");
  }
};

TEST_F(PushSoundTest, SwitchesMuteAndSenderDecideTheSound) {
  auto group = message("", "g-1", proto::CT_GROUP, "u-ann", "安妮");
  auto user = fromBob("");
  // A bot's one-to-one message arrives with the chat type CT_P2P.
  auto botInP2p = message("", kMe, proto::CT_P2P, "b-9", "天气机器人");
  botInP2p.sender.type = proto::SENDER_TYPE_BOT;
  auto botChatType = message("", kMe, proto::CT_BOT, "b-9", "天气机器人");
  auto quietGroup = message("", "g-quiet", proto::CT_GROUP, "u-ann", "安妮");
  struct Case {
    const char* name;
    PushedMessage push;
    me::MessageNoticeSettings notice;
    bool plays;
  };
  const std::vector<Case> cases = {
      {"all switches off", group, {}, false},
      {"group, group switch on", group, kOnlyGroups, true},
      {"group, group switch off", group, kAllButGroups, false},
      {"user, user switch on", user, kOnlyUsers, true},
      {"user, user switch off", user, kOnlyGroups, false},
      {"bot in one-to-one, bot switch on", botInP2p, kOnlyBots, true},
      {"bot in one-to-one, bot switch off", botInP2p, kAllButBots, false},
      {"bot chat type matches no switch", botChatType, kAllOn, false},
      // The row is muted; its chat information has not loaded (noNotify still 0).
      {"group muted by its row", quietGroup, kAllOn, false},
  };
  int n = 0;
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    setNotice(c.notice);
    c.push.msgId = "m" + std::to_string(++n);
    const auto before = plays_.size();
    fire(c.push);
    EXPECT_EQ(plays_.size(), before + (c.plays ? 1 : 0));
    if (plays_.size() > before) finishSound();
  }
  ASSERT_FALSE(plays_.empty());
  const std::string source = plays_.front()[core::audio::kSourceKey].asString();
  EXPECT_TRUE(source.ends_with("voice/message.mp3")) << source;
}

TEST_F(PushSoundTest, ChatInformationMuteCountsToo) {
  setNotice(kAllOn);
  infos_["g-1"] = {"读书会", 1, ""};
  fire(message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  EXPECT_TRUE(plays_.empty());
  EXPECT_EQ(row("g-1")->unreadCount, 1);  // muted, still counted
}

TEST_F(PushSoundTest, NoSecondSoundWhileOnePlays) {
  setNotice(kAllOn);
  fire(message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return plays_.size() == 1u; }));
  EXPECT_FALSE(list().hub().soundIdle());
  fire(fromBob("m2"));
  testsupport::drainLoop();
  EXPECT_EQ(plays_.size(), 1u);

  finishSound();
  EXPECT_TRUE(list().hub().soundIdle());
  fire(fromBob("m3"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plays_.size() == 2u; }));
}

TEST_F(PushSoundTest, CallInvitationOnlyForCallsThatInviteTheUser) {
  struct Case {
    const char* name;
    proto::ContentType type;
    proto::ChatType chatType;
    std::vector<std::string> invited;
    bool handedOn;
  };
  const std::vector<Case> cases = {
      {"voice call", proto::CONTENT_TYPE_LIVE_AUDIO, proto::CT_P2P, {kMe}, true},
      {"video call in a group",
       proto::CONTENT_TYPE_LIVE_VIDEO,
       proto::CT_GROUP,
       {"u-x", kMe},
       true},
      {"call for others", proto::CONTENT_TYPE_LIVE_AUDIO, proto::CT_GROUP, {"u-x"}, false},
      {"text naming the user", proto::CONTENT_TYPE_TEXT, proto::CT_P2P, {kMe}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool group = c.chatType == proto::CT_GROUP;
    auto push =
        message("call-" + std::to_string(++n), group ? "g-1" : kMe, c.chatType, "u-bob", "鲍勃");
    push.contentType = c.type;
    push.inviteUserIds = c.invited;
    push.sender.avatarUrl = "https://cdn.invalid/bob.png";
    const auto before = invites_.size();
    fire(push);
    ASSERT_EQ(invites_.size(), before + (c.handedOn ? 1 : 0));
    if (!c.handedOn) continue;
    const app::CallInvite& invite = invites_.back();
    EXPECT_EQ(invite.msgId, push.msgId);
    EXPECT_EQ(invite.contentType, c.type);
    EXPECT_EQ(invite.senderAvatar, "https://cdn.invalid/bob.png");
    EXPECT_EQ(invite.senderNickname, "鲍勃");
    EXPECT_EQ(invite.senderId, "u-bob");
    EXPECT_EQ(invite.chatId, group ? "g-1" : "u-bob");
    EXPECT_EQ(invite.chatType, c.chatType);
    EXPECT_EQ(invite.formJson, R"({"roomId":"room-1"})");
    EXPECT_EQ(invite.inviteUserIds, c.invited);
  }
}

TEST_F(PushSoundTest, FailedUserInformationStillRingsAndSounds) {
  setNotice(kAllOn);
  failUserInfo_ = true;
  auto call = fromBob("call-1");
  call.contentType = proto::CONTENT_TYPE_LIVE_VIDEO;
  call.inviteUserIds = {kMe};
  fire(call);
  EXPECT_EQ(infoLoads_, std::vector<std::string>{"u-bob"});
  EXPECT_EQ(invites_.size(), 1u);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plays_.size() == 1u; }));
  EXPECT_EQ(row("u-bob")->conversationContent, "视频通话消息");
}

TEST_F(PushSoundTest, LoadedInformationIsNotLoadedAgain) {
  infos_["u-bob"] = {"鲍勃", 0, ""};
  fire(fromBob("m1"));
  EXPECT_TRUE(infoLoads_.empty());
  fire(message("m2", "g-1", proto::CT_GROUP, "u-ann", "安妮"));
  EXPECT_EQ(infoLoads_, std::vector<std::string>{"g-1"});
}

TEST_F(PushSoundTest, SignOutDuringTheInformationLoadEndsTheRun) {
  setNotice(kAllOn);
  core::Completer<void> loaded;
  conversations::chatSlots().loadChatInfo = [&](core::Container&, const std::string&,
                                                proto::ChatType) { return loaded.task(); };
  auto call = fromBob("call-1");
  call.contentType = proto::CONTENT_TYPE_LIVE_AUDIO;
  call.inviteUserIds = {kMe};
  fire(call);
  EXPECT_EQ(row("u-bob")->conversationContent, "语音通话消息");  // done before the wait
  core::sessionToken.clear();
  ++core::sessionGeneration;
  loaded.complete();
  testsupport::drainLoop();
  EXPECT_TRUE(invites_.empty());
  EXPECT_TRUE(plays_.empty());
}

}  // namespace
