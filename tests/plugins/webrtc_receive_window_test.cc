// A channel's receive window holds the peer back: two connections of one engine on
// 127.0.0.1, a receiver that does not release, a sender whose buffer then stays full; what
// is released lets the rest through, and closing while held returns.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugins/webrtc/receive_gate.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace rtctest;
using plugins::webrtc::ReceiveGate;

// Message size, window and count are chosen together: the window fills on the 13th message (13 ×
// 20480 = 266240 bytes against 262144), and the 400 messages of a full run come to 8192000 bytes,
// far more than the window lets through.
constexpr std::int64_t kMessage = 20480;
constexpr std::int64_t kWindow = 256 * 1024;
constexpr int kMessages = 400;  // 8 MiB

TEST(ReceiveGateTest, APacketWaitsWhileAWindowIsFullUntilReleasedOrShut) {
  auto gate = std::make_shared<ReceiveGate>();
  const int a = 0, b = 0;
  // The gate keys its counts by address, so the two ints serve only as two distinct channels;
  // their values are not read.
  gate->setWindow(&a, 100);
  EXPECT_EQ(gate->occupy(&b, 500), 0) << "no window, nothing held";
  EXPECT_EQ(gate->occupy(&a, 60), 60);
  EXPECT_FALSE(gate->holding());
  // 60 + 60 = 120 goes over the window of 100: what is taken is counted in full, and the gate then
  // holds later packets instead of refusing this one.
  gate->occupy(&a, 60);
  EXPECT_TRUE(gate->holding());

  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    // The first round uses the 120 still held from above. The later rounds fill the window again;
    // the last one starts after forget() and reaches exactly 100 of 100, so a window that is just
    // full must hold too.
    if (way > 0) {
      gate->setWindow(&a, 100);
      gate->occupy(&a, 100);
    }
    std::atomic<bool> passed{false};
    std::thread packets([&] {
      gate->pass();
      passed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // This check must not be a fatal one: leaving the test here would destroy a thread not yet
    // joined, which terminates the process.
    EXPECT_FALSE(passed);
    if (way == 0) gate->release(&a, 30);  // 90 of 100 held
    if (way == 1) gate->forget(&a);       // the channel closed
    if (way == 2) gate->shut();           // the connection goes
    packets.join();
    EXPECT_TRUE(passed);
  }
  gate->setWindow(&a, 1);
  gate->occupy(&a, 10);
  EXPECT_FALSE(gate->holding()) << "a shut gate never holds again";
}

// Joins two peers of one app, with the window set on the receiving end of channel "w". The event
// handler gathers bytes and credits, and the tests decide through releasing_ whether the credits
// go back.
class ReceiveWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    // Installed before the peers exist, so no candidate or channel event is missed. Each side's
    // candidates go to the other; both ids are known before the first offer is made.
    app_.onEvent = [this](const Value& e) {
      const std::string name = e["event"].asString();
      if (name == "iceCandidate") {
        const std::string to = e["peerConnectionId"].asString() == sender_ ? receiver_ : sender_;
        app_.channel.invokeMethod("addCandidate", Value(ValueMap{{"peerConnectionId", to},
                                                                 {"candidate", e["candidate"]}}));
      } else if (name == "dataChannel") {
        // Channels are told apart by label: only "w" gets a window here, and another one must not
        // overwrite incoming_.
        if (e["label"].asString() != "w") {
          other_ = e["dataChannelId"].asString();
          return;
        }
        incoming_ = e["dataChannelId"].asString();
        app_.call("dataChannelSetReceiveWindow",
                  {{"dataChannelId", incoming_}, {"bytes", kWindow}});
      } else if (name == "dataChannelMessage" && e["dataChannelId"].asString() == incoming_) {
        received_ += static_cast<std::int64_t>(e["data"].asBytes().size());
        credits_.push_back(e["credit"].asInt(0));
        if (releasing_) releaseAll();
      } else if (name == "dataChannelMessage" && e["dataChannelId"].asString() == other_) {
        otherTexts_.push_back(e["data"].asString());
      }
    };
    sender_ = app_.createPeer();
    receiver_ = app_.createPeer();
    outgoing_ = app_.call("createDataChannel", {{"peerConnectionId", sender_},
                                                {"label", "w"},
                                                {"options", ValueMap{}}})["dataChannelId"]
                    .asString();
    ValueMap offer = app_.description(sender_, "createOffer");
    app_.setRemote(receiver_, "offer", offer["sdp"].asString());
    ValueMap answer = app_.description(receiver_, "createAnswer");
    app_.setRemote(sender_, "answer", answer["sdp"].asString());
    app_.waitEvent("dataChannelState", [this](const Value& e) {
      return e["dataChannelId"].asString() == outgoing_ && e["state"].asString() == "open";
    });
    // The sender's end being open does not show that the receiver has announced its channel.
    // Waiting for the id keeps the tests from sending before the window is requested.
    ASSERT_TRUE(testsupport::runLoopUntil([this] { return !incoming_.empty(); }));
  }

  void send(int messages) {
    const engine::Bytes body(kMessage, 0x33);
    for (int i = 0; i < messages; ++i) {
      app_.call("dataChannelSend",
                {{"dataChannelId", outgoing_}, {"type", "binary"}, {"data", body}});
    }
  }
  std::int64_t buffered() {
    return app_.call("dataChannelGetBufferedAmount", {{"dataChannelId", outgoing_}}).asInt();
  }
  // Returns the credits gathered so far in one call. The list is emptied first, so no credit can
  // be given back twice.
  void releaseAll() {
    std::int64_t sum = 0;
    for (std::int64_t c : credits_) sum += c;
    credits_.clear();
    if (sum > 0)
      app_.channel.invokeMethod("dataChannelRelease",
                                Value(ValueMap{{"dataChannelId", incoming_}, {"bytes", sum}}));
  }
  // Lets the loop run for `time` and reports whether more arrived meanwhile.
  bool grewWithin(std::chrono::milliseconds time) {
    const std::int64_t before = received_;
    // The condition is never true, so the loop runs for the whole time and keeps delivering
    // events.
    testsupport::runLoopUntil([] { return false; }, time);
    return received_ > before;
  }

  RtcApp app_;
  std::string sender_, receiver_, outgoing_, incoming_, other_;
  std::vector<std::string> otherTexts_;
  std::int64_t received_ = 0;
  std::vector<std::int64_t> credits_;
  bool releasing_ = false;
};

TEST_F(ReceiveWindowTest, AFullWindowHoldsTheSenderUntilReleased) {
  send(kMessages);
  ASSERT_TRUE(testsupport::runLoopUntil([this] { return received_ >= kWindow; }));
  // Held: what passed the gate before it closed still comes, then nothing.
  while (grewWithin(std::chrono::milliseconds(300))) {
  }
  // At most 262144 + 2097152 = 2359296 bytes may have come through, which leaves room for data
  // already past the gate; at least 4096000 must still wait at the sender.
  EXPECT_LT(received_, kWindow + 2 * 1024 * 1024);
  EXPECT_GT(buffered(), kMessages * kMessage / 2) << "the sender's buffer stays full";
  ASSERT_FALSE(credits_.empty());
  EXPECT_EQ(credits_.front(), kMessage);

  // Set before the first release, so that messages arriving afterwards are credited by the
  // handler; a single release would only let the window fill again.
  releasing_ = true;
  releaseAll();
  EXPECT_TRUE(testsupport::runLoopUntil([this] { return received_ == kMessages * kMessage; }));
  EXPECT_TRUE(testsupport::runLoopUntil([this] { return buffered() == 0; }));
}

// SCTP has one window per connection: a full channel holds its neighbours too, until it
// closes. A connection closed while held stops without waiting for its packet thread.
TEST_F(ReceiveWindowTest, ClosingTheHeldChannelOrItsConnectionLetsGo) {
  const std::string plain =
      app_.call("createDataChannel", {{"peerConnectionId", sender_},
                                      {"label", "plain"},
                                      {"options", ValueMap{}}})["dataChannelId"]
          .asString();
  // Open once the receiver has it (an open made on a live association may come before
  // the channel's handlers).
  ASSERT_TRUE(testsupport::runLoopUntil([this] { return !other_.empty(); }));

  send(kMessages / 2);
  ASSERT_TRUE(testsupport::runLoopUntil([this] { return received_ >= kWindow; }));
  // Waits for a quiet 300 ms, so that the text below is sent when the hold has taken full effect.
  while (grewWithin(std::chrono::milliseconds(300))) {
  }
  app_.call("dataChannelSend", {{"dataChannelId", plain}, {"type", "text"}, {"data", "hi"}});
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_TRUE(otherTexts_.empty());
  // Nothing was released on this channel, so closing it is the only thing that can let the text
  // through.
  app_.call("dataChannelClose", {{"dataChannelId", incoming_}});
  ASSERT_TRUE(testsupport::runLoopUntil([this] { return !otherTexts_.empty(); }));
  EXPECT_EQ(otherTexts_.front(), "hi");

  // The second channel now takes over the hold: the handler gathers no credits for it, so 4096000
  // bytes meet a window of 262144 that is never released.
  app_.call("dataChannelSetReceiveWindow", {{"dataChannelId", other_}, {"bytes", kWindow}});
  const engine::Bytes body(kMessage, 1);
  for (int i = 0; i < kMessages / 2; ++i) {
    app_.call("dataChannelSend", {{"dataChannelId", plain}, {"type", "binary"}, {"data", body}});
  }
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_GT(app_.call("dataChannelGetBufferedAmount", {{"dataChannelId", plain}}).asInt(), 0);
  // The receiver goes first, while its gate still holds. No expectation follows: a close that
  // waited for the held packet thread would keep the test from ending.
  app_.call("close", {{"peerConnectionId", receiver_}});
  app_.call("close", {{"peerConnectionId", sender_}});
}

}  // namespace
