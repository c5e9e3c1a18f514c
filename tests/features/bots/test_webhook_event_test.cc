// The developer test event: its body byte for byte, the one-second delay on the clock, the
// link kept at call time, the chats and states that send nothing, and deliveries that fail
// quietly, all against a real HTTP server of the developer's (Python's http.server).
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/neighbours/bot_forward.h"
#include "app/toast/toast_overlay.h"
#include "core/async/manual_clock.h"
#include "core/proto/bot.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/bots/bot_forward.h"
#include "features/bots/bot_forward_webhook.h"
#include "tests/core/async/log_capture.h"
#include "tests/features/bots/test_webhook_receiver.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"
#include "ui/format/dates.h"

namespace {

using namespace std::chrono_literals;

// Checks the developer test event from its JSON text to its arrival at a local HTTP server. The
// first test compares the built body as a string; the others send through forwardToTestWebhook(),
// which reads the forward config from the container and leaves a delivery waiting on the manual
// clock. A test therefore sets the config, sends, advances the clock by a second and then runs the
// main loop until the receiver has recorded the POST or the log holds the reason. The signed-in
// user is a global that feeds the sender fields, so it is set before an event is built and cleared
// afterwards.
constexpr char kBotId[] = "390001";
constexpr char kLogPrefix[] = "[bot forward] test event not delivered";

proto::Instruction instructionOf(std::int64_t id, const std::string& name) {
  proto::Instruction i;
  i.set_id(id);
  i.set_name(name);
  return i;
}

// Comparing the dumped string rather than parsed JSON makes member order and escaping part of the
// check; two parsed objects could be equal while their bytes differ.
TEST(TestWebhookEventBody, MembersInOrderByteForByte) {
  core::currentUser.set_userid("10001");
  core::currentUser.set_nickname("演示用户");
  struct Case {
    const char* name;
    std::string parentId;
    std::string contentType;
    std::string text;
    proto::Instruction instruction;
    std::string expected;
  };
  // The instruction id picks the event type: 7102 and 7104 give message.receive.instruction, while
  // 0 gives message.receive.normal with an empty name. The content member is a plain string of the
  // form {text: ...}, not nested JSON, so the quotes of the form answer appear escaped inside it.
  const std::vector<Case> cases = {
      {"direct send with a quote", "quoted-msg-1", "text", "/今日总结", instructionOf(7102, "今日总结"),
       R"({"version":"1.0","header":{"eventId":"testId","eventType":"message.receive.instruction",)"
       R"("eventTime":1700000000123},"event":{"sender":{"senderId":"10001","senderType":"user",)"
       R"("senderUserLevel":"owner","senderNickname":"演示用户"},"chat":{"chatId":"390001",)"
       R"("chatType":"bot"},"message":{"msgId":"test_msgId","parentId":"quoted-msg-1",)"
       R"("sendTime":1700000000124,"chatId":"390001","chatType":"bot","contentType":"text",)"
       R"("content":"{text: /今日总结}","instructionId":7102,"instructionName":"今日总结"}}})"},
      {"form answer", "", "form", R"({"city":"北京"})", instructionOf(7104, "填写需求"),
       R"({"version":"1.0","header":{"eventId":"testId","eventType":"message.receive.instruction",)"
       R"("eventTime":1700000000123},"event":{"sender":{"senderId":"10001","senderType":"user",)"
       R"("senderUserLevel":"owner","senderNickname":"演示用户"},"chat":{"chatId":"390001",)"
       R"("chatType":"bot"},"message":{"msgId":"test_msgId","parentId":"",)"
       R"("sendTime":1700000000124,"chatId":"390001","chatType":"bot","contentType":"form",)"
       R"("content":"{text: {\"city\":\"北京\"}}","instructionId":7104,)"
       R"("instructionName":"填写需求"}}})"},
      {"no instruction id", "", "text", "/start", instructionOf(0, ""),
       R"({"version":"1.0","header":{"eventId":"testId","eventType":"message.receive.normal",)"
       R"("eventTime":1700000000123},"event":{"sender":{"senderId":"10001","senderType":"user",)"
       R"("senderUserLevel":"owner","senderNickname":"演示用户"},"chat":{"chatId":"390001",)"
       R"("chatType":"bot"},"message":{"msgId":"test_msgId","parentId":"",)"
       R"("sendTime":1700000000124,"chatId":"390001","chatType":"bot","contentType":"text",)"
       R"("content":"{text: /start}","instructionId":0,"instructionName":""}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both times are passed in, one millisecond apart, so that a swap of eventTime and sendTime
    // would show up in the text.
    EXPECT_EQ(bots::testWebhookEvent(c.parentId, kBotId, c.contentType, c.text, c.instruction,
                                     1700000000123, 1700000000124)
                  .dump(),
              c.expected);
  }
  core::currentUser.Clear();
}

class TestWebhookDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    // Both would go along if the delivery used the API's clients.
    core::sessionToken = "webhook-session-token";
    core::appVersion = "9.9.9";
    core::currentUser.set_userid("10001");
    core::currentUser.set_nickname("演示用户");
    window_ = std::make_unique<uitest::TestWindow>(480, 320);
    // Managed widgets belong to their parent, so overlay_ is a plain pointer that is valid until
    // window_ is reset.
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    overlay_->add(*Gtk::make_managed<Gtk::Label>("聊天"));
    window_->setContent(*overlay_);
  }
  void TearDown() override {
    // GoogleTest runs TearDown() even when SetUp() skipped, and in that case nothing was created
    // or set.
    if (!testsupport::haveDisplay()) return;
    // The window goes before the loop is drained, so that work queued by its destruction runs
    // inside this test and not in the next one.
    window_.reset();
    testsupport::drainLoop();
    core::sessionToken.clear();
    core::currentUser.Clear();
  }

  // Replaces the whole config at once: the bot whose chat is forwarded, the switch and the link.
  // The bot is kBotId in each case, so tests vary the chat id to get a mismatch.
  void forwardTo(const std::string& link, bool on = true) {
    nlohmann::json bot = {{"botId", kBotId}, {"botName", "日报小秘书"}, {"botAvatar", ""}};
    container_.get(app::botForwardConfigProvider)->set({bot, on, link});
  }
  void sendClicked(const std::string& chatId, const std::string& text = "/今日总结") {
    bots::forwardToTestWebhook(container_, "quoted-msg-1", chatId, "text", text,
                               instructionOf(7102, "今日总结"));
  }
  bool logged(const testsupport::LogCapture& log, const std::string& part) const {
    for (const auto& line : log.lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, so the manual clock declared first outlives the
  // container and the receiver.
  core::ScopedManualClock clock_;
  core::Container container_;
  botstest::TestWebhookReceiver receiver_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
};

TEST_F(TestWebhookDeliveryTest, OnePostAfterOneSecondWithoutTheApiHeaders) {
  forwardTo(receiver_.url("/text/hook"));
  // Taken just before and just after the send, these two readings enclose the times written into
  // the event. They come from the wall clock, which goes on while the manual clock stands still.
  const std::int64_t before = ui::wallClockMillis();
  sendClicked(kBotId);
  const std::int64_t built = ui::wallClockMillis();

  // Tests the edge of the delay: at 999 ms nothing may have arrived, and the one further
  // millisecond makes exactly 1000 and releases the POST.
  clock_.advance(999ms);
  testsupport::drainLoop();
  EXPECT_TRUE(receiver_.received().empty());
  clock_.advance(1ms);
  ASSERT_TRUE(receiver_.waitForCount(1));
  // Another turn of the loop after the first arrival gives a duplicate POST the chance to show
  // before the count is checked.
  testsupport::drainLoop();

  const auto got = receiver_.received();
  ASSERT_EQ(got.size(), 1u);
  const nlohmann::json& post = got[0];
  EXPECT_EQ(post["method"], "POST");
  EXPECT_EQ(post["path"], "/text/hook");
  const nlohmann::json& headers = post["headers"];
  EXPECT_EQ(headers.value("content-type", ""), "application/json");
  // SetUp() filled in a session token and an app version, so these headers would have had values
  // to carry.
  EXPECT_FALSE(headers.contains("token"));
  EXPECT_FALSE(headers.contains("cookie"));
  EXPECT_FALSE(headers.contains("user-agent")) << headers.dump();

  // The times are those of building, in milliseconds; the rest is the event as built.
  const auto body = nlohmann::json::parse(post["body"].get<std::string>());
  const std::int64_t eventTime = body["header"]["eventTime"];
  const std::int64_t sendTime = body["event"]["message"]["sendTime"];
  EXPECT_GE(eventTime, before);
  EXPECT_LE(eventTime, sendTime);
  EXPECT_LE(sendTime, built);
  // The times can't be known beforehand, so they are read from the received body and fed back into
  // the builder; the rest must then match byte for byte.
  EXPECT_EQ(post["body"].get<std::string>(), bots::testWebhookEvent("quoted-msg-1", kBotId, "text", "/今日总结",
                                                 instructionOf(7102, "今日总结"), eventTime,
                                                 sendTime)
                              .dump());
}

TEST_F(TestWebhookDeliveryTest, AWaitingEventKeepsItsLinkThroughChangesAndSwitchingOff) {
  forwardTo(receiver_.url("/first"));
  // From here the delivery is waiting with /first. The link change and the switch-off that follow
  // happen before the clock moves, so they could affect it if the config were read again at
  // delivery time.
  sendClicked(kBotId);
  bots::updateForwardLink(container_, receiver_.url("/second"));
  bots::toggleForwarding(container_, receiver_.url("/second"));
  ASSERT_FALSE(container_.get(app::botForwardConfigProvider)->get().isForward);
  clock_.advance(1s);
  ASSERT_TRUE(receiver_.waitForCount(1));

  // The next event goes where the field points now.
  bots::toggleForwarding(container_, receiver_.url("/second"));
  sendClicked(kBotId);
  clock_.advance(1s);
  // The receiver's record is cumulative, so the second event is awaited as a total of two.
  ASSERT_TRUE(receiver_.waitForCount(2));
  testsupport::drainLoop();
  const auto got = receiver_.received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["path"], "/first");
  EXPECT_EQ(got[1]["path"], "/second");
}

TEST_F(TestWebhookDeliveryTest, OffOrAnotherBotsChatSendsNothing) {
  struct Case {
    const char* name;
    bool on;
    const char* chatId;
  };
  // Each row breaks one condition for sending: the switch is off, or the chat id differs from the
  // configured bot's id, which an empty id does as well.
  const Case cases[] = {{"forwarding off", false, kBotId},
                        {"another bot's chat", true, "390002"},
                        {"empty chat id", true, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forwardTo(receiver_.url("/hook"), c.on);
    sendClicked(c.chatId);
    EXPECT_EQ(clock_.pendingTimers(), 0u);  // no delivery is even waiting
  }
  // Two seconds is past the one-second delay, so a delivery that had been scheduled after all
  // would fire here.
  clock_.advance(2s);
  testsupport::drainLoop();
  EXPECT_TRUE(receiver_.received().empty());
}

TEST_F(TestWebhookDeliveryTest, FailedDeliveriesShowAndChangeNothing) {
  struct Case {
    const char* name;
    std::string link;
    std::string logged;  // the reason in the log line
  };
  // The links fail at different stages: a refused connection, an address rejected for its scheme,
  // and an answer other than success. For the refused connection just the log prefix is expected,
  // since no fixed reason is given for it.
  const std::vector<Case> cases = {
      {"nothing listening", "http://127.0.0.1:1/hook", kLogPrefix},
      {"a local file", "file:///etc/passwd", "not an http or https address"},
      {"not an address", "127.0.0.1:6666/text/xxx", "not an http or https address"},
      {"the server fails", receiver_.url("/fail"), "HTTP status 500"},
      {"a redirect", receiver_.url("/redirect"), "HTTP status 302"},
  };
  const std::string secret = "/secret-instruction-text";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps a line logged by an earlier link from satisfying this one.
    testsupport::LogCapture log;
    forwardTo(c.link);
    // Held by value, so the comparison after the failure is against the state before the send.
    const app::BotForwardConfig config = container_.get(app::botForwardConfigProvider)->get();
    sendClicked(kBotId, secret);
    clock_.advance(1s);
    // The log line is the sign that the delivery has ended. Checking for toasts before it appears
    // would pass without proving anything.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged(log, c.logged); }));
    uitest::settle();
    EXPECT_TRUE(overlay_->toastTexts().empty());
    EXPECT_EQ(container_.get(app::botForwardConfigProvider)->get(), config);
    // The message text is the user's own, so a failure may log its reason but not the instruction
    // that was being sent.
    EXPECT_FALSE(logged(log, secret));
  }
  // The server's own answers arrived; the redirect was not followed.
  const auto got = receiver_.received();
  // Of the five links, just /fail and /redirect point at the receiver, hence two records.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0]["path"], "/fail");
  EXPECT_EQ(got[1]["path"], "/redirect");
}

}  // namespace
