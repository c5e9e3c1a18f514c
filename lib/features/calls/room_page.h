// RoomPage: the page of a group's voice room over LiveKit, laid over the home frame as the
// call controller's roomOverlay. It finds the devices, gets a join token (given, from
// v1/live/join, or from the group call message it sends), joins with microphone and camera
// off, shows the tiles and the controls, and leaves by removing its entry.
//
//   callPageFactories().roomPage = RoomPage::make;
//
// Join tokens never reach the log: only their length and presence do. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/livekit/livekit.h"
#include "core/rtc/rtc.h"
#include "core/state/subscription.h"
#include "features/calls/call_controller.h"
#include "features/calls/floating_call_window.h"

namespace core {
class Container;
}

namespace calls {

class RoomTileArea;

inline constexpr char kRoomConnectingToast[] = "连接中...";
inline constexpr char kRoomConnectFailed[] = "连接失败: ";
inline constexpr char kRoomFallbackFailed[] = "连接失败，请检查网络";
inline constexpr char kRoomMicFailed[] = "麦克风启动失败";
inline constexpr char kRoomPrivacyNotice[] = "保护个人隐私，避免信息泄露，以防遭遇敲诈";
inline constexpr char kRoomRenameTitle[] = "修改房间名称";
inline constexpr char kRoomCloseQuestion[] = "是否关闭房间？";
inline constexpr char kLiveRoomInfoPath[] = "v1/live/room-info";
inline constexpr char kLiveTitleEditPath[] = "v1/live/title-edit";
inline constexpr char kLiveClosePath[] = "v1/live/close";
inline constexpr int kRoomTitleMaxChars = 20;
inline constexpr auto kRoomFallbackDelay = std::chrono::seconds(5);

// POST {roomId} (and {roomId, title}); "" when the request failed.
core::Task<std::string> liveRoomInfoApi(std::string roomId);
core::Task<std::string> liveTitleEditApi(std::string roomId, std::string title);
core::Task<std::string> liveCloseApi(std::string roomId);

// The card's clock: m:ss with unbounded minutes; before the counter starts, 0:00.
std::string roomElapsedText(int elapsedSeconds);

class RoomPage : public Gtk::Overlay {
 public:
  RoomPage(core::Container& container, RoomPageArgs args);
  ~RoomPage() override;
  static Gtk::Widget* make(core::Container& container, const RoomPageArgs& args);

  const RoomPageArgs& args() const { return args_; }
  const std::string& workingRoomId() const { return workingRoomId_; }
  const nlohmann::json& roomInfo() const { return roomInfo_; }
  int elapsedSeconds() const { return elapsedSeconds_; }
  bool hasLeft() const { return hasLeft_; }
  bool joinStarted() const { return joinStarted_; }
  core::livekit::Room* room() const { return room_.get(); }
  RoomTileArea* tileArea() const { return tiles_; }
  bool isMinimised() const { return minimised_; }
  const FloatingOffset& miniWindowOffset() const { return miniOffset_; }
  bool hasLocalAudioTrack() const { return localAudio_ != nullptr; }
  bool hasLocalVideoTrack() const { return localVideo_ != nullptr; }

  void loadDevices(const std::vector<core::rtc::MediaDeviceInfo>& devices);
  core::Task<void> enableCamera();
  core::Task<void> disableCamera();
  core::Task<void> enableMicrophone();
  core::Task<void> disableMicrophone();
  void leaveRoom();
  // Removes roomOverlay once; the entry's removal ends the page.
  void closePage();

  // The controls, for tests as for the user.
  Gtk::Button& microphoneButton() { return micButton_; }
  Gtk::Button& cameraButton() { return cameraButton_; }
  Gtk::Button& hangUpButton() { return hangUpButton_; }
  Gtk::Button& closeRoomButton() { return closeRoomButton_; }
  Gtk::Button& inviteButton() { return inviteButton_; }
  Gtk::Button& minimiseButton() { return minimiseButton_; }
  Gtk::Button& privacyCloseButton() { return privacyClose_; }
  Gtk::Widget& titleRow() { return titleRow_; }
  Gtk::Label& titleLabel() { return titleLabel_; }
  Gtk::Widget& pencil() { return pencil_; }
  Gtk::Widget& privacyNotice() { return privacy_; }
  Gtk::Widget& card() { return card_; }
  Gtk::Label& cardTime() { return cardTime_; }
  Gtk::Entry* renameEntry() const { return renameEntry_; }
  Gtk::Button* renameConfirm() const { return renameConfirm_; }
  Gtk::Button* renameCancel() const { return renameCancel_; }
  Gtk::Button* closeConfirm() const { return closeConfirm_; }
  Gtk::Button* closeCancel() const { return closeCancel_; }

  void tapTitle();
  void minimise();
  void tapCard();
  void dragCard(double dx, double dy);
  void refresh();

 protected:
  void on_parent_changed(Gtk::Widget* previous) override;

 private:
  core::Task<void> switchMicrophone(bool on);
  // The closing steps, once: timers, subscriptions, captures and the room go.
  void finish();
  // v1/live/hang_up for a room the page was in, at most once.
  void hangUpOnce();
  void removeDialogs();
  using Alive = std::shared_ptr<bool>;
  core::Task<void> joinOnce(std::string noAudioText, bool fromFallback);
  core::Task<void> onDevices(std::vector<core::rtc::MediaDeviceInfo> devices);
  core::Task<bool> createLocalAudioTrack();
  core::Task<void> createLocalVideoTrack();
  core::Task<std::string> getRoomToken();
  core::Task<void> loadRoomInfo();
  core::Task<void> connectRoom(std::string token);
  void onFallback();
  void onRoomEvent(const core::livekit::RoomEvent& event);
  void onDisconnected();
  void showRecordingReminder(bool recording);
  void onData(const engine::Value& fields);
  void startCounter();
  void openRename();
  void openCloseRoom();
  core::Task<void> confirmRename();
  core::Task<void> confirmClose();
  CallController& controller();
  void buildLayout();

  core::Container& container_;
  RoomPageArgs args_;
  Alive alive_ = std::make_shared<bool>(true);
  std::string workingRoomId_;
  nlohmann::json roomInfo_ = nlohmann::json::object();
  std::vector<core::rtc::MediaDeviceInfo> audioInputs_, videoInputs_;
  std::optional<core::rtc::MediaDeviceInfo> selectedAudio_, selectedVideo_;
  std::shared_ptr<core::rtc::MediaStream> localAudio_, localVideo_;
  std::unique_ptr<core::livekit::Room> room_;
  core::Subscription roomChanges_, roomEvents_, deviceSub_;
  int elapsedSeconds_ = -1;
  bool hasLeft_ = false;
  bool joinStarted_ = false;
  bool connectFailed_ = false;
  bool joined_ = false;
  bool hungUp_ = false;
  bool minimised_ = false;
  FloatingOffset miniOffset_{20, 20};
  core::TimerHandle fallback_, counter_;

  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};  // the full page or, minimised, the card
  Gtk::EventBox ground_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::EventBox titleRow_;
  Gtk::Box titleBox_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label titleLabel_;
  Gtk::Image pencil_;
  Gtk::Box privacy_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Button privacyClose_;
  Gtk::Box tileSlot_{Gtk::ORIENTATION_VERTICAL};
  RoomTileArea* tiles_ = nullptr;
  Gtk::Box bottomBar_{Gtk::ORIENTATION_HORIZONTAL, 50};
  Gtk::Button micButton_, cameraButton_, hangUpButton_;
  Gtk::Box topRight_{Gtk::ORIENTATION_HORIZONTAL, 4};
  Gtk::Button closeRoomButton_, inviteButton_, minimiseButton_;
  Gtk::EventBox card_;
  Gtk::Label cardTime_;
  sigc::connection placing_;  // on the host overlay: the minimised page's place
  std::pair<bool, FloatingOffset> placed_{false, {}};
  double pressX_ = 0, pressY_ = 0;
  bool dragged_ = false;
  Gtk::Entry* renameEntry_ = nullptr;
  Gtk::Button *renameConfirm_ = nullptr, *renameCancel_ = nullptr;
  Gtk::Button *closeConfirm_ = nullptr, *closeCancel_ = nullptr;
};

}  // namespace calls
