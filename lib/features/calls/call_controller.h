// CallController: the one call controller of the process (callControllerHolder). It turns
// call invitations into the ringing banner or a busy answer, closes the banner on a
// cancel, and opens group rooms as overlay entries over the home frame. The pages it
// opens come from other parts of the feature through callPageFactories(). Main loop only.
//
//   calls::callController(container).startOrJoinVoiceRoom(chatId, proto::CT_GROUP, "");
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_slots.h"
#include "core/proto/enums.pb.h"
#include "features/calls/incoming_call_args.h"
#include "core/push/push_handlers.h"
#include "core/push/push_records.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace Gtk {
class Overlay;
class Widget;
}  // namespace Gtk

namespace calls {

enum class LiveStatus { none };
// "LiveStatus.none"
std::string liveStatusText(LiveStatus status);

inline constexpr char kTitleVoiceInvite[] = "邀您语音通话";
inline constexpr char kTitleVideoInvite[] = "邀您视频通话";
inline constexpr char kTitleGroupInvite[] = "邀您加入多人通话";
inline constexpr char kRefusedToast[] = "已拒绝";
inline constexpr char kVoiceRestrictedToast[] = "该群当前限制语音通话";
inline constexpr char kInCallToast[] = "语音通话中，请稍后再试...";
inline constexpr char kJoinQuestion[] = "当前消息通话正在进行中，是否加入？";
inline constexpr char kLiveCancelTyp[] = "live_video_user_cancel";

// What RoomPage is made with.
struct RoomPageArgs {
  std::string chatId;
  std::vector<std::string> userIds;
  bool showVideo = false;
  bool isCalling = false;
  std::string roomId;
  std::optional<std::string> addToken;
};

// What CallMemberPicker is made with.
struct MemberPickerArgs {
  std::string chatId;
  bool inRoom = false;
  std::string roomId;
};

// The pages the controller opens; their owners fill them at start-up. An empty one makes
// the opening a logged no-op.
struct CallPageFactories {
  // RoomPage, to be laid over the home frame.
  std::function<Gtk::Widget*(core::Container&, const RoomPageArgs&)> roomPage;
  // Pushes IncomingCallPage on the root navigator.
  std::function<void(core::Container&, const IncomingCallArgs&)> incomingCallPage;
  // CallMemberPicker in start mode, as a dialog over the home frame.
  std::function<void(core::Container&, const MemberPickerArgs&)> memberPickerDialog;
};
CallPageFactories& callPageFactories();

// A widget laid over the home frame until removed. remove() may run inside the widget's
// own handlers: the widget is destroyed in a later loop turn.
class OverlayEntry {
 public:
  OverlayEntry(Gtk::Overlay& host, Gtk::Widget* content);  // takes the managed content
  ~OverlayEntry();
  OverlayEntry(const OverlayEntry&) = delete;
  OverlayEntry& operator=(const OverlayEntry&) = delete;
  void remove();
  bool inserted() const { return content_ != nullptr; }
  Gtk::Widget* content() const { return content_; }

 private:
  Gtk::Overlay* host_;
  Gtk::Widget* content_;
};
using OverlayPtr = std::shared_ptr<OverlayEntry>;

// Where overlay entries go: the root navigator's overlay unless set (tests).
void setOverlayHost(std::function<Gtk::Overlay*()> host);
Gtk::Overlay* overlayHost();
// The widget the calls' dialogs open over: the home frame, else the overlay host.
Gtk::Widget* dialogContext();

class CallController : public core::Notifier<LiveStatus> {
 public:
  explicit CallController(core::Container& container);
  ~CallController() override;

  OverlayPtr roomOverlay;
  OverlayPtr inviteOverlay;
  OverlayPtr renameOverlay;
  OverlayPtr closeRoomOverlay;

  // Throws std::logic_error (core::kPeerManagerMissing) without the peer session manager.
  bool isInCall() const;
  void handleCallInvite(const app::CallInvite& invite);
  void handleGroupCallInvite(const std::string& msgId, const std::string& senderAvatar,
                             const std::string& senderNickname, const std::string& chatId);
  void handleGroupLiveInvite(const core::GroupLiveInvite& invite);
  void openIncomingCallPage(const app::CallInvite& invite);
  void refuseCallInvite(const std::string& msgId);
  void openRoomOverlay(const std::string& chatId, const std::string& roomId,
                       std::optional<std::string> addToken = std::nullopt);
  void dismissCallBanner(const core::LiveMessage& message);
  void startOrJoinVoiceRoom(const std::string& chatId, proto::ChatType chatType,
                            const std::string& roomId, bool joinDirectly = false);
  // Replaces roomOverlay with a RoomPage of `args` (the member picker's start too).
  void showRoom(const RoomPageArgs& args);

 private:
  core::Task<void> refuse(std::string msgId);
  core::Task<void> addToRoom(std::string chatId, std::string roomId, bool joinDirectly);

  // Banner and dialog actions may come after the controller is gone: they then do nothing.
  std::function<void()> guarded(std::function<void()> action);

  core::Container& container_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const core::Provider<CallController> callControllerHolder;
CallController& callController(core::Container& container);

// Fills the shell's, the conversation hub's, the dispatcher's and the chat's slots.
void installCallController();

}  // namespace calls
