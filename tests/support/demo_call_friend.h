// The demo friend who takes calls: a call message of content type 12 or 13 sent to them
// starts an aiortc peer process (tests/support/rtc_peers/demo_call_peer.py: a moving
// colour picture and a tone) that answers the offer; the answer is pushed to the caller as
// "live_video_user_answer" (the description in `data`) `answerDelay` after the message was
// accepted. Sent the text "给我打电话", the friend calls back: the peer makes an offer and a
// video call message (type 12, `formJson` and `liveInviteUserIds`) is pushed to the user;
// v1/live/join hands the user's answer to the peer. Candidates go both ways: v1/file/candidate
// addressed to the friend reaches the peer once it holds both descriptions, and the peer's
// own are pushed as "candidate" signals after its description. v1/live/cancel, refuse,
// hang_up and failed of the friend's calls end the peer; a call-back nobody joins is
// cancelled after `ringTimeout` ("live_video_user_cancel"). One call at a time.
//
//   standin::DemoCallFriend friendCalls(service, sending, {.userId = "5001"});
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/proto/message.pb.h"
#include "tests/support/demo_data.h"

namespace standin {

class StandinService;
class SendStandin;

class DemoCallFriend {
 public:
  struct Options {
    std::string userId;  // the user the friend talks to
    std::chrono::milliseconds answerDelay = std::chrono::seconds(3);
    std::chrono::milliseconds callBackDelay = std::chrono::seconds(1);
    std::chrono::milliseconds ringTimeout = std::chrono::seconds(50);
    // The peer script; empty: the one beside the stand-in's sources.
    std::string peerScript = "";
    // Sees each call-back message before it is pushed (the demo numbers it and keeps it in
    // the chat's history).
    std::function<void(proto::PushMessage&)> onCallBackPushed = {};
  };

  DemoCallFriend(StandinService& service, SendStandin& sending, Options options);
  // Ends a running peer.
  ~DemoCallFriend();
  DemoCallFriend(const DemoCallFriend&) = delete;
  DemoCallFriend& operator=(const DemoCallFriend&) = delete;

  // Whether a peer process is running for a call.
  bool peerRunning() const;
  // The room of the call under way ("" when none).
  std::string roomId() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
