// InCallPage: a one-to-one call once it is answered. The outgoing and incoming pages hand it
// their session and renderers; the floating window hands them back on restore. The call's
// logic lives in an object the manager's callbacks share, so a report that arrives after
// the page closed (minimised, or ended) still runs its step without touching the widgets.
//
//   app::navigator()->push(std::make_unique<calls::InCallPage>(std::move(args)));
//
// Main loop only.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/state/state_holder.h"
#include "core/state/subscription.h"
#include "features/calls/peer_session_manager.h"

namespace proto {
class LiveMessage;
}

namespace ui {
class VideoView;
}

namespace calls {

inline constexpr char kPrivacyTip[] = "保护个人隐私，避免信息泄露，以防遭遇敲诈";
inline constexpr char kHungUpToast[] = "已挂断";
inline constexpr char kConnectFailedToast[] = "连接失败，请稍后再试";
inline constexpr char kConnectingToast[] = "连接中...";
inline constexpr std::chrono::seconds kConnectingToastDuration{300};
inline constexpr double kScreenShareFrameRate = 90.0;

inline constexpr char kLiveAnswer[] = "live_video_user_answer";
inline constexpr char kLiveRefuse[] = "live_video_user_refuse";
inline constexpr char kLiveBusy[] = "live_video_user_busy";
inline constexpr char kLiveHangUp[] = "live_video_user_hang_up";
inline constexpr char kLiveFailed[] = "live_video_user_failed";
inline constexpr char kLiveCancel[] = "live_video_user_cancel";

// The camera choice of every call, for the life of the process (starts on).
core::StateHolder<bool>& cameraOn();

using RendererPtr = std::shared_ptr<core::rtc::VideoRenderer>;

// "连接中..." while the connection is being made (300 s at most), gone once it is made. The
// engine reports "connecting" for the ICE check and for the connection, and the second may
// come after "connected"; ICE may also reach "completed" without "connected". A working call
// must not show it for five minutes.
class ConnectingToast {
 public:
  void report(CallState state);

 private:
  bool connected_ = false;
  bool shown_ = false;
};

struct InCallArgs {
  std::string roomId;
  SessionPtr session;
  bool isVideo = false;
  std::string peerAvatarUrl;
  RendererPtr localRenderer;
  RendererPtr remoteRenderer;
  // What the pages of this call saw of its connection so far; handed on with the call.
  std::shared_ptr<ConnectingToast> connecting = std::make_shared<ConnectingToast>();
};

// What the statistics and the screen source picker give the page; empty: the statistics
// show nothing and screen sharing picks no source.
struct InCallSlots {
  std::function<void()> startStats;
  std::function<void()> stopStats;
  std::function<Gtk::Widget*()> buildStatsOverlay;
  // The chosen desktop source's id, or none.
  std::function<core::Task<std::optional<std::string>>(Gtk::Widget& context)> pickScreenSource;
};
InCallSlots& inCallSlots();

// A view of the renderer's video, fitted inside; the renderer scales its frames to it.
ui::VideoView* callVideo(const RendererPtr& renderer, bool mirrored);
// Both renderers released; not waited for.
void disposeCallRenderers(RendererPtr local, RendererPtr remote);
// Both renderers released, then every media session closed; not waited for.
void endCallMedia(const InCallArgs& call);
// Sets the first video track of the local stream to `enabled` (nothing without one).
void setCameraTrack(PeerSessionManager& manager, bool enabled);

class InCall;

class InCallPage : public Gtk::EventBox {
 public:
  explicit InCallPage(InCallArgs args);
  ~InCallPage() override;  // disposeInCallPage

  InCall& call() { return *call_; }
  // Rebuilds the layers from the call's state.
  void rebuild();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  std::shared_ptr<InCall> call_;
  std::unique_ptr<Gtk::Overlay> layers_;
  bool portrait_ = false;
};

class InCall : public std::enable_shared_from_this<InCall> {
 public:
  explicit InCall(InCallArgs args);

  const InCallArgs& args() const { return args_; }
  bool swapped = false;
  bool showStats = false;
  bool showPrivacyTip = true;
  bool micOn = true;

  void open(InCallPage& page);
  void close();  // the page is gone
  InCallPage* page() const { return page_; }

  void toggleMic();
  void toggleCamera();
  void swap();
  void closeTip();
  void toggleCallStats();
  core::Task<void> shareScreen(Gtk::Widget& context);
  void minimiseCall();
  void hangUpCall();
  void onInCallLiveMessage(const proto::LiveMessage& message);
  void onInCallStateChange(CallState state);
  core::Task<void> reportCallFailed();

 private:
  void bindInCallCallbacks();
  void showStream(const RendererPtr& renderer, const StreamPtr& stream);
  void rebuildPage();
  void leave();

  InCallArgs args_;
  PeerSessionManager* manager_ = nullptr;
  InCallPage* page_ = nullptr;
  core::Subscription liveSub_;
  core::Subscription cameraSub_;
};

}  // namespace calls
