// Forwarding: the checks before anything is sent, the one request of each kind with its
// body and Device-Id, and the chat type number of a message's chat.
#include <string>
#include <vector>

#include "features/chat/forwarding.h"
#include "tests/features/chat/message_actions/actions_test_env.h"

namespace {

constexpr char kMessagePath[] = "v1/msg/msg-forward";
constexpr char kPostPath[] = "v1/community/posts/post-forward";
constexpr char kBoardPath[] = "v1/community/ba/forward";
constexpr char kCardPath[] = "v1/friend/share";

std::vector<chat::ForwardTarget> targets(int count) {
  std::vector<chat::ForwardTarget> out;
  // Ticked in an order that is not the ids' own.
  for (int i = count; i >= 1; --i) {
    // i % 3 + 1 keeps the type within 1 to 3. A count of 4 gives t-4 with type 2, t-3 with 1, t-2
    // with 3 and t-1 with 2; a count of 0 gives an empty selection.
    out.push_back({"t-" + std::to_string(i), i % 3 + 1});
  }
  return out;
}

class Forwarding : public actionstest::ActionsTest {
 protected:
  struct Answered {
    chat::ForwardKind kind;
    std::string body;
  };

  // Runs sendForward to its end; what reached the answer handler.
  std::vector<Answered> send(chat::ForwardArgs args, std::vector<chat::ForwardTarget> selection) {
    std::vector<Answered> answered;
    // The handler writes to the local `answered` by reference, so the task has to be over before
    // this function returns.
    auto run = core::launch(chat::sendForward(
        std::move(args), std::move(selection),
        [&](chat::ForwardKind kind, const std::string& body) { answered.push_back({kind, body}); }));
    EXPECT_TRUE(finished(run));
    // The result is taken only from a finished task; after a timeout the failure recorded above is
    // enough.
    if (run.done()) run.get();
    return answered;
  }
  // Adds up all four paths, so a request sent to the wrong one is counted too.
  std::size_t forwards() const {
    std::size_t n = 0;
    for (const char* p : {kMessagePath, kPostPath, kBoardPath, kCardPath}) {
      n += service_->requestsTo(p).size();
    }
    return n;
  }
  // Needs at least one earlier request to `path`, since back() of an empty list is undefined.
  nlohmann::json lastBody(const char* path) const {
    return nlohmann::json::parse(service_->requestsTo(path).back().body);
  }
};

TEST_F(Forwarding, TheSelectionIsCheckedBeforeAnythingIsSent) {
  histories_->setHistory("g-1", {standin::messageEntry("m1", 1, "转发我")});
  chat::ForwardArgs args;
  args.msgId = "m1";
  args.chatId = "g-1";
  args.chatType = proto::CT_GROUP;
  args.chatTypeCode = chat::forwardChatTypeCode(args.chatId, args.chatType);

  struct Case {
    const char* what;
    int targets;
    std::vector<std::string> toasts;
    std::size_t requests;  // in all, so far
  };
  // Ten targets is the largest selection let through. The first two cases stop before sending and
  // leave the total at 0; the third raises it to 1.
  const std::vector<Case> cases = {
      {"nothing ticked", 0, {chat::kForwardNoTarget}, 0},
      {"eleven", 11, {chat::kForwardTooMany}, 0},
      {"ten", 10, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    send(args, targets(c.targets));
    EXPECT_EQ(toastTexts(), c.toasts);
    // Clears this case's toast, so that the next comparison sees only its own.
    toasts_->closeAll();
    EXPECT_EQ(forwards(), c.requests);
  }
  // The ten in the order they were ticked.
  const nlohmann::json receive = lastBody(kMessagePath)["receive"];
  ASSERT_EQ(receive.size(), 10u);
  for (std::size_t i = 0; i < receive.size(); ++i) {
    // Undoes the countdown in targets(): index 0 is t-10 with type 10 % 3 + 1 = 2, and index 9 is
    // t-1, also with type 2.
    const int n = 10 - static_cast<int>(i);
    EXPECT_EQ(receive[i], (nlohmann::json{{"chatId", "t-" + std::to_string(n)},
                                          {"chatType", n % 3 + 1}}));
  }

  // A message whose chat has no number is refused before the request.
  args.chatTypeCode = 0;
  // A single target passes the selection checks, so the missing chat type is the only thing left
  // to refuse.
  send(args, targets(1));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kForwardNoChatType});
  // Still the one request of the ten-target case.
  EXPECT_EQ(forwards(), 1u);
}

TEST_F(Forwarding, TheChatTypeNumberOfAMessagesChat) {
  struct Case {
    const char* chatId;
    proto::ChatType type;
    int code;
  };
  // "big" gives 4 as a group and with an unknown type alike, so there the id outweighs the type.
  // An unknown type with any ordinary id such as "x-1" gives 0, the value a message forward is
  // refused for.
  for (const auto& c : std::vector<Case>{{"u-1", proto::CT_P2P, 1},
                                         {"g-1", proto::CT_GROUP, 2},
                                         {"b-1", proto::CT_BOT, 3},
                                         {"big", proto::CT_GROUP, 4},
                                         {"big", proto::CT_UNKNOWN, 4},
                                         {"x-1", proto::CT_UNKNOWN, 0}}) {
    EXPECT_EQ(chat::forwardChatTypeCode(c.chatId, c.type), c.code) << c.chatId << " " << c.type;
  }
  // As sent: from a bot chat, 3.
  histories_->setHistory("b-1", {standin::messageEntry("m1", 1, "天气晴")});
  chat::ForwardArgs args;
  args.msgId = "m1";
  args.chatId = "b-1";
  args.chatType = proto::CT_BOT;
  args.chatTypeCode = chat::forwardChatTypeCode(args.chatId, args.chatType);
  send(args, targets(1));
  // The number of the source chat, not of the target: targets(1) holds t-1 with type 2, so a 3 can
  // only come from args.
  EXPECT_EQ(lastBody(kMessagePath).value("chatType", 0), 3);
}

TEST_F(Forwarding, EachKindSendsItsBodyWithTheDeviceId) {
  histories_->setHistory("g-1", {standin::messageEntry("m1", 1, "一起去爬山吧")});
  // An empty history for one of the targets, whose sequence is followed through the cases below.
  histories_->setHistory("u-2", {});
  const std::vector<chat::ForwardTarget> to = {{"u-2", 1}, {"g-3", 2}, {"b-4", 3}};
  const nlohmann::json receive = nlohmann::json::array(
      {{{"chatId", "u-2"}, {"chatType", 1}},
       {{"chatId", "g-3"}, {"chatType", 2}},
       {{"chatId", "b-4"}, {"chatType", 3}}});

  struct Case {
    const char* what;
    chat::ForwardArgs args;
    const char* path;
    chat::ForwardKind kind;
    nlohmann::json body;
  };
  // The ids that are set decide the kind: msgId, postId or baId, and a chatId alone makes a chat
  // card. The message case sets chatId too, so msgId comes before it, and its body leaves the
  // chatId out. The card sets no chatTypeCode, yet its body carries 2 for the group.
  const std::vector<Case> cases = {
      {"message", {.msgId = "m1", .chatId = "g-1", .chatType = proto::CT_GROUP, .chatTypeCode = 2},
       kMessagePath, chat::ForwardKind::message,
       {{"msgId", "m1"}, {"chatType", 2}, {"receive", receive}}},
      {"post", {.postId = 77}, kPostPath, chat::ForwardKind::post,
       {{"postId", 77}, {"receive", receive}}},
      {"board", {.baId = 5}, kBoardPath, chat::ForwardKind::board,
       {{"baId", 5}, {"receive", receive}}},
      {"chat card", {.chatId = "g-9", .chatType = proto::CT_GROUP}, kCardPath,
       chat::ForwardKind::chatCard, {{"chatId", "g-9"}, {"chatType", 2}, {"receive", receive}}},
  };
  std::size_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Read afresh for each case because every forward lengthens this history: starting from n, it
    // stands at n + 4 after all four.
    const std::int64_t next = histories_->nextSequence("u-2");
    const auto answered = send(c.args, to);
    EXPECT_EQ(forwards(), ++before);  // one request, whatever the number of targets
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].kind, c.kind);
    EXPECT_EQ(nlohmann::json::parse(answered[0].body).value("code", 0), 1);
    const standin::RecordedRequest request = service_->requestsTo(c.path).back();
    EXPECT_EQ(nlohmann::json::parse(request.body), c.body);
    EXPECT_EQ(request.header("device-id"), "device-chat-test");
    // The stand-in put the forward into every target's history.
    EXPECT_EQ(histories_->nextSequence("u-2"), next + 1);
  }
  EXPECT_TRUE(toastTexts().empty());

  // A refusal's body goes to the handler as it is; a failed request reaches none.
  actions_->refuseJson(0, "对方拒收");
  auto refused = send(cases[0].args, to);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(refused[0].body).value("msg", ""), "对方拒收");
  actions_->accept();
  actions_->setHttpStatus(500);
  std::vector<Answered> none;
  // Launched directly because send() calls get() on a finished task; here the failure itself is
  // checked, through failed().
  auto failed = core::launch(chat::sendForward(
      cases[1].args, to, [&](chat::ForwardKind k, const std::string& b) { none.push_back({k, b}); }));
  ASSERT_TRUE(finished(failed));
  EXPECT_TRUE(failed.failed());
  EXPECT_TRUE(none.empty());
}

}  // namespace
