// The home shell: the session gate that the root view shows as its home page, and the
// services it starts for a running desktop session (the reaction to sign-out, the window
// listener, the tray, close prevention, the version check, the connectivity banner,
// incoming application links, a call that is already ringing, grey status and the
// realtime link). Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "core/ws/network_state.h"

namespace core {
class Container;
}

namespace app {

class TrayController;

inline constexpr auto kPendingCallDelay = std::chrono::seconds(2);
inline constexpr auto kFocusRefreshDelay = std::chrono::seconds(1);
inline constexpr auto kFocusRefreshRest = std::chrono::milliseconds(100);

// What the shell starts and stops. Owned by the HomeShell widget; its tasks end with it.
class HomeShellState {
 public:
  // rebuild: shows the gate again for the session as it is now (the widget's own rebuild).
  HomeShellState(core::Container& container, TrayController& tray, std::function<void()> rebuild);
  ~HomeShellState();
  HomeShellState(const HomeShellState&) = delete;
  HomeShellState& operator=(const HomeShellState&) = delete;

  void startHomeShell();
  void connectRealtime();
  // Asks for the current user's record again and connects once it is there (the 重试 of the
  // start-up notice).
  void retryConnectRealtime();
  void fetchGrayStatus();
  void checkForUpdate();
  void watchConnectivity();
  void watchAppLinks();
  void checkPendingCall();
  void onWindowFocused();
  void onWindowEvent(const std::string& eventName);
  // The listener callback that brings the user back to the open chat: the tray icon goes
  // back to normal and the open chat is marked read.
  void onWindowActivated();

  bool realtimeStarted() const { return realtimeStarted_; }
  bool refreshAllowed() const { return refreshAllowed_; }

 private:
  core::Task<void> runConnectRealtime(bool again);
  core::Task<void> noticeIfUnanswered(std::uint64_t attempt);
  void showNotice(const std::string& text);
  void dropNotice();
  core::Task<void> runInitTray();
  core::Task<void> runPreventClose();
  core::Task<void> runPendingCall();
  core::Task<void> runFocusRefresh();
  core::Task<void> runNetworkCheck();
  core::Task<void> runUserRefresh();
  core::Task<void> runLogout();
  core::Task<void> runWindowClose();

  core::Container& container_;
  TrayController& tray_;
  std::function<void()> rebuild_;
  std::shared_ptr<core::NetworkState> network_;
  bool realtimeStarted_ = false;
  bool refreshAllowed_ = true;
  // The user record the link waits for: the attempt still waiting, if any, and whether this
  // shell's start-up notice is up.
  std::uint64_t userAttempts_ = 0;
  std::optional<std::uint64_t> waitingAttempt_;
  bool noticeShown_ = false;
  core::Subscription logoutSub_, connectivitySub_, appLinkSub_, windowSub_;
  core::TaskScope tasks_;
};

// The session gate: the sign-in page while no token is set, else the signed-in home
// (home frame, overlay page, chat layout notifier). Starts its state when built.
class HomeShell : public Gtk::Box {
 public:
  HomeShell(core::Container& container, TrayController& tray);
  explicit HomeShell(core::Container& container);
  ~HomeShell() override;

  HomeShellState& state() { return *state_; }
  Gtk::Widget* page() { return page_.get(); }
  // Builds the page for the current token and disposes the old one after this loop turn.
  void rebuild();

 private:
  void trackLifecycleOnce();

  core::Container& container_;
  std::unique_ptr<Gtk::Widget> page_;
  std::unique_ptr<HomeShellState> state_;
};

// Where the shell hears about network changes (tests install their own; null: the
// system's monitor).
void setShellNetworkState(std::shared_ptr<core::NetworkState> network);

// After a successful sign-in: the root view's home page becomes a new home shell whose start
// connects the realtime link; the old shell is disposed. Main loop only.
void replaceHomeShell();

}  // namespace app
