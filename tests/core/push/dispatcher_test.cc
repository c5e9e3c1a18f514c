#include <google/protobuf/message.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/push/push_handlers.h"
#include "core/push/push_records.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/ws/ws_frame.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"

namespace {

constexpr char kFailed[] = "WS消息处理失败: ";

std::string frame(const std::string& cmd, const google::protobuf::Message* content = nullptr) {
  proto::WSMessage message;
  message.mutable_header()->set_cmd(cmd);
  message.mutable_header()->set_reqid("r-1");
  if (content) message.mutable_data()->PackFrom(*content);
  return message.SerializeAsString();
}

template <class M>
std::string describe(const char* name, const M& m) {
  return std::string(name) + " " + m.ShortDebugString();
}

// Every bus record and every handler call, in order, as text.
class Trace {
 public:
  Trace() {
    sub_ = core::eventBus().on<core::BusRecord>([this](const core::BusRecord& r) { add(r); });
  }
  void push(std::string line) { lines_.push_back(std::move(line)); }
  // What arrived so far, without running the loop.
  std::size_t arrived() const { return lines_.size(); }
  std::vector<std::string> take() {
    testsupport::drainLoop();
    return std::exchange(lines_, {});
  }

 private:
  void add(const core::BusRecord& r) {
    if (auto* e = r.as<core::AppEvent>()) {
      push("AppEvent " + e->type + " [" + e->data + "]");
    } else if (auto* e = r.as<core::MessageBlockedEvent>()) {
      push("MessageBlockedEvent " + e->msgId + " " + e->chatId);
    } else if (auto* e = r.as<core::MessageEdit>()) {
      push("MessageEdit " + e->msgId + " " + e->chatId + " " + e->content.ShortDebugString() + " " +
           std::to_string(e->contentType));
    } else if (auto* m = r.as<core::WSMessage>()) {
      proto::PushMessage pushed;
      m->data().UnpackTo(&pushed);
      push("WSMessage " + m->header().cmd() + " " + pushed.ShortDebugString());
    } else if (auto* m = r.as<core::LiveMessage>()) {
      push(describe("LiveMessage", *m));
    } else if (auto* m = r.as<core::BotBoardMessage>()) {
      push(describe("BotBoardMessage", *m));
    } else if (auto* m = r.as<core::RiskWarningMessage>()) {
      push(describe("RiskWarningMessage", *m));
    } else if (auto* m = r.as<core::UpdateChatAvatar>()) {
      push(describe("UpdateChatAvatar", *m));
    } else if (auto* m = r.as<core::UpdateChatName>()) {
      push(describe("UpdateChatName", *m));
    } else if (auto* m = r.as<core::StreamMessage>()) {
      push(describe("StreamMessage", *m));
    } else if (auto* m = r.as<core::MsgInput>()) {
      push(describe("MsgInput", *m));
    } else {
      push(std::string("other record ") + r.type().name());
    }
  }

  std::vector<std::string> lines_;
  core::Subscription sub_;
};

struct World {
  bool peerManager = true;
  bool homeFrame = true;
};

struct Row {
  Row(std::string n, std::string b, std::vector<std::string> e, std::string f = "", World w = {})
      : name(std::move(n)),
        bytes(std::move(b)),
        expected(std::move(e)),
        failure(std::move(f)),
        world(w) {}
  std::string name;
  std::string bytes;
  std::vector<std::string> expected;
  std::string failure;  // a part of the failure line; "" for none
  World world;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class DispatchTest : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    core::sessionToken = "token-1";
    core::pushHandlers() = {};
  }
  void TearDown() override {
    core::pushHandlers() = {};
    core::sessionToken.clear();
    testsupport::drainLoop();
  }

  void install(const World& world) {
    auto& h = core::pushHandlers();
    if (world.peerManager) {
      h.peerSignal = [this](const proto::CommonMessage& m) { trace_.push(describe("peer", m)); };
    }
    h.ensureFileTransfer = [this] { trace_.push("ensureFileTransfer"); };
    h.fileSendSignal = [this](const proto::FileSend& m) { trace_.push(describe("fileSend", m)); };
    h.homeFrameRef = [this, world]() -> core::Container* {
      return world.homeFrame ? &home_ : nullptr;
    };
    h.obtainCallController = [this](core::Container& c) {
      trace_.push(&c == &home_ ? "callController" : "callController of another container");
    };
    h.groupLiveInvite = [this](core::Container&, const core::GroupLiveInvite& i) {
      trace_.push("groupLiveInvite " + i.token + "," + i.avatarUrl + "," + i.nickname + "," +
                  i.chatId + "," + i.roomId);
    };
    h.dismissToasts = [this] { trace_.push("dismissToasts"); };
  }

  void dispatch(const std::string& bytes, bool binary = true) {
    core::WsPushDispatcher::instance().dispatchPush(core::WsFrame{binary, bytes});
  }

  core::Container home_;
  Trace trace_;
  testsupport::LogCapture log_;
};

TEST_P(DispatchTest, ActsAsTheCommandSays) {
  const Row& row = GetParam();
  install(row.world);
  dispatch(row.bytes);
  EXPECT_EQ(trace_.take(), row.expected);
  if (row.failure.empty()) {
    EXPECT_FALSE(log_.contains(kFailed));
  } else {
    EXPECT_TRUE(log_.contains(kFailed + row.failure)) << row.failure;
  }
  proto::WSMessage decoded;
  if (decoded.ParseFromString(row.bytes)) {
    EXPECT_TRUE(log_.contains("wsMessage.header.cmd: " + decoded.header().cmd()));
  }
}

std::vector<Row> rows() {
  proto::PushMessage pushed;
  pushed.set_msgid("m1");
  pushed.set_chatid("c1");
  pushed.mutable_content()->set_text("edited");
  pushed.set_contenttype(proto::CONTENT_TYPE_TEXT);

  proto::FileSend candidate;
  candidate.set_typ("candidate");
  candidate.set_data("{\"sdp\":1}");
  candidate.set_userid("u2");
  candidate.set_sessionid("s1");
  proto::FileSend offer;
  offer.set_typ("offer");
  offer.set_data("x");

  proto::LiveMessage joined;
  joined.set_roomid("room-1");
  joined.set_typ("live_join");
  proto::LiveMessage handled;
  handled.set_roomid("room-1");
  handled.set_typ("live_video_user_handle");

  proto::BotBoardMessage board;
  board.set_botid("b1");
  board.set_chatid("c1");
  board.set_content("pinned");
  proto::RiskWarningMessage risk;
  risk.set_chatid("c1");
  risk.set_content("careful");
  proto::UpdateChatAvatar avatar;
  avatar.set_chatid("c1");
  avatar.set_avatarurl("https://cdn/a.png");
  proto::UpdateChatName name;
  name.set_chatid("c1");
  name.set_name("新名字");
  proto::StreamMessage stream;
  stream.set_msgid("m1");
  stream.set_text("partial");
  proto::MsgInput input;
  input.set_chatid("c1");
  input.set_input("typing");
  proto::CommonMessage signal;
  signal.set_userid("u2");
  signal.set_info("{\"typ\":\"peers\"}");
  proto::LiveInviteMessage invite;
  invite.set_roomid("room-9");
  invite.set_chatid("g1");
  invite.set_token("lk-token");
  invite.set_avatarurl("https://cdn/u.png");
  invite.set_nickname("小明");
  invite.set_userid("u3");

  const World noPeer{.peerManager = false};
  const World noHome{.homeFrame = false};
  const std::string peerCandidate = "peer info: \"{\\\"sdp\\\":1}\" typ: \"candidate\"";

  std::vector<Row> out = {
      {"PushMessage",
       frame("push_message", &pushed),
       {"WSMessage push_message " + pushed.ShortDebugString()}},
      {"FileSendCandidate",
       frame("file_send_message", &candidate),
       {"ensureFileTransfer", peerCandidate}},
      {"FileSendCandidateWithoutPeerManager",
       frame("file_send_message", &candidate),
       {"ensureFileTransfer"},
       core::kPeerManagerMissing,
       noPeer},
      {"FileSendOther",
       frame("file_send_message", &offer),
       {"ensureFileTransfer", describe("fileSend", offer)}},
      {"Live", frame("live_room_update", &joined), {describe("LiveMessage", joined)}},
      {"LiveCommandNamedLikeTheHandleType",
       frame("live_video_user_handle", &joined),
       {describe("LiveMessage", joined)}},
      {"LiveUserHandle", frame("live_room_update", &handled), {"callController", "dismissToasts"}},
      {"LiveUserHandleBeforeTheHomeFrame", frame("live_room_update", &handled), {}, "", noHome},
      {"InviteApply", frame("invite_apply"), {"AppEvent invite_apply []"}},
      {"CompleteApply", frame("complete_apply"), {"AppEvent complete_apply []"}},
      {"BotBoard", frame("bot_board_message", &board), {describe("BotBoardMessage", board)}},
      {"BotBoardDismiss",
       frame("bot_board_message_dismiss", &board),
       {describe("BotBoardMessage", board)}},
      {"RiskWarning", frame("risk_warning", &risk), {describe("RiskWarningMessage", risk)}},
      {"ChatAvatar", frame("updateChatAvatar", &avatar), {describe("UpdateChatAvatar", avatar)}},
      {"ChatName", frame("updateChatName", &name), {describe("UpdateChatName", name)}},
      {"AgreeInviteApply", frame("agree_invite_apply"), {"AppEvent agree_invite_apply []"}},
      {"Blocked", frame("blocked_message", &pushed), {"MessageBlockedEvent m1 c1"}},
      {"Edit",
       frame("edit_message", &pushed),
       {"MessageEdit m1 c1 " + pushed.content().ShortDebugString() + " 1"}},
      {"Stream", frame("stream_message", &stream), {describe("StreamMessage", stream)}},
      {"HeartbeatAck", frame("heartbeat_ack"), {}},
      {"DraftInput", frame("draft_input", &input), {describe("MsgInput", input)}},
      {"SignalWithoutPeerManager", frame("offer", &signal), {}, core::kPeerManagerMissing, noPeer},
      {"GroupLiveInvite",
       frame("group_live_invite_add", &invite),
       {"groupLiveInvite lk-token,https://cdn/u.png,小明,g1,room-9"}},
      {"GroupLiveInviteBeforeTheHomeFrame",
       frame("group_live_invite_add", &invite),
       {},
       "",
       noHome},
      {"Unknown", frame("something_new", &signal), {}},
      // Failures.
      {"WrongRecordType",
       frame("risk_warning", &name),
       {},
       "Any holds \"proto.UpdateChatName\", expected \"proto.RiskWarningMessage\""},
      {"MissingRecord",
       frame("updateChatName"),
       {},
       "Any holds \"\", expected \"proto.UpdateChatName\""},
      {"NotAWSMessage", std::string("\xff\xff\xff", 3), {}, "the frame is not a WSMessage"},
  };
  for (const char* cmd : {"new", "bye", "offer", "answer", "candidate", "leave", "keepalive"}) {
    out.push_back({std::string("Signal_") + cmd, frame(cmd, &signal), {describe("peer", signal)}});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Commands, DispatchTest, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

class DispatcherTest : public DispatchTest {};

TEST_F(DispatcherTest, DropsEverythingWithoutASession) {
  install({});
  core::sessionToken.clear();
  proto::PushMessage pushed;
  dispatch(frame("push_message", &pushed));
  dispatch("garbage", /*binary=*/false);
  EXPECT_TRUE(trace_.take().empty());
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(DispatcherTest, ATextFrameFailsAndChangesNothing) {
  install({});
  dispatch(R"({"cmd":"push_message"})", /*binary=*/false);
  EXPECT_TRUE(trace_.take().empty());
  ASSERT_FALSE(log_.lines().empty());
  EXPECT_EQ(log_.lines()[0].rfind(kFailed, 0), 0u) << log_.lines()[0];
  EXPECT_FALSE(log_.contains("wsMessage.header.cmd"));
}

TEST_F(DispatcherTest, AFailingHandlerDoesNotStopTheNextFrame) {
  install({});
  core::pushHandlers().peerSignal = [](const proto::CommonMessage&) {
    throw std::runtime_error("malformed info");
  };
  proto::CommonMessage signal;
  proto::MsgInput input;
  input.set_input("next");
  dispatch(frame("answer", &signal));
  dispatch(frame("draft_input", &input));
  EXPECT_TRUE(log_.contains(std::string(kFailed) + "malformed info"));
  EXPECT_EQ(trace_.take(), (std::vector<std::string>{describe("MsgInput", input)}));
}

TEST_F(DispatcherTest, SubscribersSeeRecordsAfterDispatchInFiringOrder) {
  install({});
  proto::MsgInput first, second;
  first.set_input("1");
  second.set_input("2");
  dispatch(frame("draft_input", &first));
  dispatch(frame("invite_apply"));
  dispatch(frame("draft_input", &second));
  EXPECT_EQ(trace_.arrived(), 0u);
  EXPECT_EQ(trace_.take(),
            (std::vector<std::string>{describe("MsgInput", first), "AppEvent invite_apply []",
                                      describe("MsgInput", second)}));
}

}  // namespace
