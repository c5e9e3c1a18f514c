// The demo friend's calls end to end, as `make run` has them: the stand-in's friend runs an
// aiortc peer with a moving picture, answers a call 3 s into the ring through a pushed
// "live_video_user_answer" carrying the answer, and, asked by a text, calls back with a
// pushed video call message that rings the banner. Candidates cross through the stand-in
// both ways.
#include "tests/support/demo_call_friend.h"

#include <chrono>
#include <fstream>
#include <iterator>

#include "app/home/home_keys.h"
#include "core/state/container.h"
#include "features/calls/call_banner.h"
#include "features/calls/incoming_call_page.h"
#include "features/composer/send_message.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/calls/real_peer_env.h"

namespace {

using namespace peerstest;
using namespace std::chrono_literals;

// An upper limit, not a delay: each wait ends as soon as its condition holds.
constexpr auto kCallSetUp = 40s;  // the sanitizer build beside other work
// The first picture is taken once 5 frames are drawn, the second after at least 10 more, so a
// count of 5 leads to a wait for 15.
constexpr int kEnoughFrames = 5;
constexpr int kMoreFrames = 10;

// A file that cannot be opened reads as an empty string, so two missing snapshots compare equal
// and fail the check that they differ.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Adds the calling friend to the call pages fixture, along with the steps both tests end with:
// proving that the video moves and hanging up.
class DemoCallFriendTest : public CallPagesPeerTest {
 protected:
  void SetUp() override {
    CallPagesPeerTest::SetUp();
    // A fatal failure in the base set-up returns only from that function, so it is checked here
    // before the service objects are dereferenced.
    if (HasFatalFailure()) return;
    standin::DemoCallFriend::Options options;
    options.userId = kSelf;
    options.peerScript = rtctest::peerScript("demo_call_peer.py");
    friend_ = std::make_unique<standin::DemoCallFriend>(*service_, *send_, options);
    calls::install();
  }
  void TearDown() override {
    // The second test records a pointer to its container. Clearing it here covers every way out of
    // that test, and does no harm where none was recorded.
    app::recordHomeFrameRef(nullptr);
    // The friend was built on the base fixture's service objects, so it goes before they do. After
    // a failed set-up it is null and reset() does nothing.
    friend_.reset();
    CallPagesPeerTest::TearDown();
  }

  // Finds a button by its exact tooltip, inside the given widget only, and gives nullptr if there
  // is none. The scope matters because the banner and the incoming call page both have a "接听"
  // button.
  Gtk::Button* buttonIn(Gtk::Widget& within, const char* tooltip) {
    return dynamic_cast<Gtk::Button*>(uitest::findWidget(within, [&](Gtk::Widget& w) {
      return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == tooltip;
    }));
  }

  // The large video draws frames, and they change: the picture moves.
  void expectMovingPicture(const std::string& name) {
    // The large video may not exist yet while the call is being set up, hence the null check
    // before its frames are counted.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return largeVideo() && largeVideo()->framesDrawn() >= kEnoughFrames; }, kCallSetUp));
    const std::string first = uitest::writeSnapshot(*root_, name, 0xff000000);
    // Counted after the first snapshot is written, so frames drawn up to then do not shorten the
    // wait for new ones.
    const auto drawn = largeVideo()->framesDrawn();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return largeVideo()->framesDrawn() >= drawn + kMoreFrames; }, kCallSetUp));
    const std::string later = uitest::writeSnapshot(*root_, name + "_later", 0xff000000);
    std::cout << "snapshots: " << first << " " << later << "\n";
    EXPECT_NE(fileBytes(first), fileBytes(later));
  }

  void hangUpEndsThePeer() {
    Gtk::Button* hangUp = buttonIn(*root_, "挂断");
    ASSERT_NE(hangUp, nullptr);
    // Read before the click, while the call is still on, to compare with the room named in the
    // hang-up request.
    const std::string room = friend_->roomId();
    hangUp->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !friend_->peerRunning(); }, kCallSetUp));
    const auto hangUps = service_->requestsTo(calls::kLiveHangUpPath);
    // Exactly one request is expected, so a hang-up reported twice fails as well as one never
    // sent. It also guards the index below.
    ASSERT_EQ(hangUps.size(), 1u);
    EXPECT_EQ(json::parse(hangUps[0].body)["roomId"], room);
  }

  std::unique_ptr<standin::DemoCallFriend> friend_;
};

// Checks the ring time from outside, then that the room is the id of the one message sent, and
// lastly the picture and the hang-up.
TEST_F(DemoCallFriendTest, TheFriendAnswersAVideoCallThreeSecondsIntoTheRing) {
  conversations::ConversationItem chat;
  chat.chatId = standin::kDemoCallFriendId;
  chat.chatType = proto::CT_P2P;
  // Taken before the page opens, so the span covers the whole ring. Set-up time can only lengthen
  // it, which is why just the lower bound of 3 s is checked.
  const auto opened = std::chrono::steady_clock::now();
  chat::openCallPage(app::appContainer(), *root_, chat, {standin::kDemoCallFriendId}, true);

  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }, kCallSetUp));
  EXPECT_GE(std::chrono::steady_clock::now() - opened, 3s);
  EXPECT_EQ(shown<calls::OutgoingCallPage>(), nullptr);
  ASSERT_EQ(send_->requests().size(), 1u);
  EXPECT_EQ(friend_->roomId(), send_->requests()[0].msgid());
  expectMovingPicture("calls/demo_friend_answers");
  hangUpEndsThePeer();
}

TEST_F(DemoCallFriendTest, AskedToCallTheFriendRingsBackAndTheAnsweredCallShowsVideo) {
  core::Container& home = app::appContainer();
  app::recordHomeFrameRef(&home);
  // The value is not used: asking for the provider is what brings it to life, and without it the
  // pushed invitation would not get as far as the banner.
  home.get(conversations::conversationListProvider);  // its hub hands invitations on
  proto::Content ask;
  ask.set_text(standin::kDemoCallBackText);
  // Detached because the test waits for the friend's reaction, the banner, and not for the send to
  // finish.
  composer::postSendRequest("ask-1", proto::CT_P2P, standin::kDemoCallFriendId, 0,
                            proto::CONTENT_TYPE_TEXT, ask, "", {})
      .detach();

  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return root_->toasts().hasNotification(calls::kCallBannerKey); }, kCallSetUp));
  EXPECT_NE(uitest::findLabel(*root_, "邀您视频通话"), nullptr);
  EXPECT_NE(uitest::findLabel(*root_, standin::kDemoCallFriendName), nullptr);
  Gtk::Button* accept = buttonIn(*root_, "接听");
  ASSERT_NE(accept, nullptr);
  accept->clicked();
  // Waits for both halves of the change, the page being up and the banner gone, before the second
  // button is looked for.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return shown<calls::IncomingCallPage>() &&
           !root_->toasts().hasNotification(calls::kCallBannerKey);
  }));
  Gtk::Button* answer = buttonIn(*shown<calls::IncomingCallPage>(), "接听");
  ASSERT_NE(answer, nullptr);
  answer->clicked();

  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }, kCallSetUp));
  // The session key puts the friend's id first and our own second, joined by "-".
  const std::string sessionId = std::string(standin::kDemoCallFriendId) + "-" + kSelf;
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        // Looked up anew on each pass, since the session may appear or go while the loop runs. A
        // null entry counts as not there yet.
        auto it = manager_->sessions.find(sessionId);
        if (it == manager_->sessions.end() || !it->second) return false;
        const std::string& ice = it->second->iceConnectionState;
        // ICE may have moved on from "connected" to "completed" between two passes, so either one
        // will do.
        return ice == "connected" || ice == "completed";
      },
      kCallSetUp));
  expectMovingPicture("calls/demo_friend_calls_back");
  hangUpEndsThePeer();
}

}  // namespace
