// OutgoingCallPage: the caller's side of a one-to-one call while it rings. 200 ms after it
// opens it makes the offer and sends the call message; it rings until the callee answers
// (then InCallPage takes its place), refuses, is busy or hangs up, the user cancels or 50 s
// pass. The logic lives in OutgoingCall, shared with the manager's callbacks and the
// timers; the page's widgets are released when it leaves. Main loop only.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/async/clock.h"
#include "core/state/subscription.h"
#include "features/calls/in_call_page.h"
#include "features/conversations/conversation_item.h"

namespace core {
class AudioPlayer;
class Container;
}  // namespace core

namespace calls {

inline constexpr std::chrono::milliseconds kOutgoingStartDelay{200};
inline constexpr std::chrono::seconds kRingTick{1};
inline constexpr int kWaitingTick = 2;
inline constexpr int kBusyTick = 40;
inline constexpr int kRetryLaterTick = 49;
inline constexpr int kGiveUpTick = 50;
inline constexpr char kWaitingText[] = "等待对方接通...";
inline constexpr char kBusyText[] = "对方忙...";
inline constexpr char kRetryLaterText[] = "对方忙，请稍后再拨";
inline constexpr char kPeerBusyToast[] = "对方忙线中";
inline constexpr char kStartFailedToast[] = "发起通话失败，请稍后重试";
inline constexpr char kRingtone[] = "voice/video_call.mp3";

struct OutgoingCallArgs {
  conversations::ConversationItem conversation;
  std::vector<std::string> userIds;
  bool isVideo = false;
};

class OutgoingCall;

class OutgoingCallPage : public Gtk::EventBox {
 public:
  OutgoingCallPage(core::Container& container, OutgoingCallArgs args);
  ~OutgoingCallPage() override;

  OutgoingCall& call() { return *call_; }
  void rebuild();

 private:
  std::shared_ptr<OutgoingCall> call_;
  std::unique_ptr<Gtk::Widget> layers_;
};

class OutgoingCall : public std::enable_shared_from_this<OutgoingCall> {
 public:
  OutgoingCall(core::Container& container, OutgoingCallArgs args);
  ~OutgoingCall();

  const OutgoingCallArgs& args() const { return args_; }
  const std::string& msgId() const { return msgId_; }
  int ringTicks() const { return ringTicks_; }
  const std::string& statusText() const { return statusText_; }
  const SessionPtr& session() const { return session_; }
  const RendererPtr& localRenderer() const { return local_; }
  bool ringing() const;  // the ring timer runs
  core::AudioPlayer& ringtone() { return *player_; }

  void open(OutgoingCallPage& page);
  void close();  // the page is gone: subscription, timers and ringtone stop
  OutgoingCallPage* page() const { return page_; }

  void onOutgoingRingTick();
  void onOutgoingCallEvent(const proto::LiveMessage& message);
  void onCallState(const SessionPtr& session, CallState state);
  void endOutgoingCall();  // "取消" and the time-out
  void toggleCamera();

 private:
  core::Task<void> startOutgoingCall();
  void releaseOutgoingMedia();
  void leave();
  void scheduleTick();
  void rebuildPage();

  core::Container& container_;
  OutgoingCallArgs args_;
  std::string msgId_;
  int ringTicks_ = 0;
  std::string statusText_;
  core::TimerHandle startTimer_;
  core::TimerHandle ringTimer_;
  core::Subscription liveSub_;
  core::Subscription cameraSub_;
  std::unique_ptr<core::AudioPlayer> player_;
  PeerSessionManager* manager_ = nullptr;
  SessionPtr session_;
  RendererPtr local_ = std::make_shared<core::rtc::VideoRenderer>();
  RendererPtr remote_ = std::make_shared<core::rtc::VideoRenderer>();
  OutgoingCallPage* page_ = nullptr;
  bool ended_ = false;  // left by any road
  std::shared_ptr<ConnectingToast> connecting_ = std::make_shared<ConnectingToast>();
};

}  // namespace calls
