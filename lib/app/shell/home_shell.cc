#include "app/shell/home_shell.h"

#include <gtkmm.h>

#include <exception>
#include <utility>

#include "app/home/home_registry.h"
#include "app/home/placeholders.h"
#include "app/links/app_links.h"
#include "app/links/link_opener.h"
#include "app/nav/session_reset.h"
#include "app/root/root_app.h"
#include "app/shell/home_scope.h"
#include "app/shell/network_banner.h"
#include "app/shell/shell_requests.h"
#include "app/shell/shell_slots.h"
#include "app/shell/startup_notice.h"
#include "app/shell/window_close.h"
#include "app/tray/tray_controller.h"
#include "core/async/sleep.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/channels/platform_channel.h"
#include "core/lifecycle/window_events.h"
#include "core/log/log.h"
#include "core/push/realtime_link.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/ws/websocket_service.h"
#include "ui/images/app_lifecycle.h"

namespace app {

namespace {

constexpr char kFocusEvent[] = "focus";
constexpr char kCloseEvent[] = "close";

std::shared_ptr<core::NetworkState>& shellNetworkState() {
  static std::shared_ptr<core::NetworkState> network;
  return network;
}

void logConnectFailure(std::exception_ptr error) {
  const std::string line = "初始化实时连接失败: " + core::describeError(error);
  core::appLog(line);
}

// A page can be replaced from inside one of its own handlers, so it goes only once the
// handler has returned.
void disposeLater(std::unique_ptr<Gtk::Widget> page) {
  if (!page) return;
  Gtk::Widget* raw = page.release();
  Glib::signal_idle().connect_once([raw] { delete raw; });
}

}  // namespace

void setShellNetworkState(std::shared_ptr<core::NetworkState> network) {
  shellNetworkState() = std::move(network);
}

HomeShellState::HomeShellState(core::Container& container, TrayController& tray,
                               std::function<void()> rebuild)
    : container_(container), tray_(tray), rebuild_(std::move(rebuild)) {
  network_ = shellNetworkState() ? shellNetworkState() : core::systemNetworkState();
}

HomeShellState::~HomeShellState() {
  logoutSub_.reset();
  connectivitySub_.reset();
  appLinkSub_.reset();
  windowSub_.reset();
  tasks_.cancelAll();
  dropNotice();
  core::appLog("my home dispose");
}

void HomeShellState::startHomeShell() {
  // None of the steps waits for the one before.
  logoutSub_ = core::eventBus().on<core::AppEvent>([this](const core::AppEvent& event) {
    if (event.type == core::AppEvent::kLogout) tasks_.spawn(runLogout());
  });
  windowSub_ = core::WindowEvents::instance().listen([this](const std::string& name) {
    if (name == kCloseEvent) {
      tasks_.spawn(runWindowClose());
      return;
    }
    onWindowEvent(name);
    if (name == kFocusEvent) onWindowActivated();
  });
  tasks_.spawn(runInitTray());
  tasks_.spawn(runPreventClose());
  checkForUpdate();
  watchConnectivity();
  watchAppLinks();
  checkPendingCall();
  fetchGrayStatus();
  connectRealtime();
}

core::Task<void> HomeShellState::runInitTray() {
  try {
    auto init = tray_.initTray();
    co_await std::move(init);
  } catch (...) {
    core::appLog("初始化托盘失败: " + core::describeError(std::current_exception()));
  }
}

core::Task<void> HomeShellState::runPreventClose() {
  try {
    auto call =
        core::invokeWindowManager("setPreventClose", engine::ValueMap{{"isPreventClose", true}});
    co_await std::move(call);
  } catch (...) {
    core::appLog("[shell] close prevention failed: " +
                 core::describeError(std::current_exception()));
  }
}

void HomeShellState::connectRealtime() {
  if (realtimeStarted_ || core::sessionToken.empty()) return;
  realtimeStarted_ = true;
  tasks_.spawn(runConnectRealtime(false));
}

void HomeShellState::retryConnectRealtime() {
  if (core::sessionToken.empty()) return;
  realtimeStarted_ = true;
  tasks_.spawn(runConnectRealtime(true));
}

// Nothing else of the session starts before the user record is there, so a slow or failing
// answer must not leave the window silent.
core::Task<void> HomeShellState::runConnectRealtime(bool again) {
  const std::int64_t generation = core::sessionGeneration;
  const std::uint64_t attempt = ++userAttempts_;
  waitingAttempt_ = attempt;
  if (again) {
    showNotice(kStartupWaitingText);
  } else {
    tasks_.spawn(noticeIfUnanswered(attempt));
  }
  try {
    auto& slots = shellSlots();
    auto& wait =
        again && slots.reloadCurrentUser ? slots.reloadCurrentUser : slots.awaitCurrentUser;
    if (wait) {
      auto user = wait();
      co_await std::move(user);
    }
  } catch (...) {
    // A retry or a sign-out since took over.
    if (waitingAttempt_ != attempt) co_return;
    waitingAttempt_.reset();
    realtimeStarted_ = false;
    logConnectFailure(std::current_exception());
    showNotice(kStartupFailedText);
    co_return;
  }
  if (waitingAttempt_ != attempt) co_return;
  waitingAttempt_.reset();
  dropNotice();
  // The task ends with the shell, so reaching here means it is still mounted.
  if (!core::isSessionCurrent(generation)) {
    realtimeStarted_ = false;
    co_return;
  }
  try {
    core::startRealtimeLink();
    if (auto& peers = shellSlots().initPeerSessionManager) peers(container_);
    if (auto& files = shellSlots().ensureFileTransferService) files();
  } catch (...) {
    realtimeStarted_ = false;
    logConnectFailure(std::current_exception());
  }
}

core::Task<void> HomeShellState::noticeIfUnanswered(std::uint64_t attempt) {
  auto pause = core::sleepFor(kStartupNoticeDelay);
  co_await std::move(pause);
  if (waitingAttempt_ == attempt) showNotice(kStartupWaitingText);
}

void HomeShellState::showNotice(const std::string& text) {
  noticeShown_ = true;
  showStartupNotice(text, [this] { retryConnectRealtime(); });
}

void HomeShellState::dropNotice() {
  if (!std::exchange(noticeShown_, false)) return;
  removeStartupNotice();
}

void HomeShellState::fetchGrayStatus() { tasks_.spawn(app::fetchGrayStatus(container_)); }

void HomeShellState::checkForUpdate() { tasks_.spawn(app::checkForUpdate()); }

void HomeShellState::watchConnectivity() {
  connectivitySub_ =
      network_->watch([](const core::ConnectionKinds& kinds) { updateNetworkBanner(kinds); });
}

void HomeShellState::watchAppLinks() {
  appLinkSub_ = watchIncomingLinks([](const std::string& uri) { openShareLinkUri(uri); });
}

// Signed out there is no call to ask for: the shell built at sign-in asks.
void HomeShellState::checkPendingCall() {
  if (core::sessionToken.empty()) return;
  tasks_.spawn(runPendingCall());
}

core::Task<void> HomeShellState::runPendingCall() {
  auto ask = liveGetCallingApi();
  const std::string body = co_await std::move(ask);
  std::optional<CallInvite> invite = parsePendingCall(body);
  if (!invite) co_return;
  auto pause = core::sleepFor(kPendingCallDelay);
  co_await std::move(pause);
  if (auto& handle = shellSlots().handleCallInvite) handle(*invite);
}

void HomeShellState::onWindowFocused() {
  if (!refreshAllowed_) return;
  refreshAllowed_ = false;
  tasks_.spawn(runFocusRefresh());
}

core::Task<void> HomeShellState::runFocusRefresh() {
  auto pause = core::sleepFor(kFocusRefreshDelay);
  co_await std::move(pause);
  try {
    if (auto& refresh = shellSlots().refreshConversations) {
      auto reload = refresh();
      co_await std::move(reload);
    }
  } catch (...) {
    core::appLog("[shell] conversation refresh failed: " +
                 core::describeError(std::current_exception()));
  }
  tasks_.spawn(runNetworkCheck());
  tasks_.spawn(runUserRefresh());
  auto rest = core::sleepFor(kFocusRefreshRest);
  co_await std::move(rest);
  refreshAllowed_ = true;
}

core::Task<void> HomeShellState::runNetworkCheck() {
  auto check = network_->check();
  const core::ConnectionKinds kinds = co_await std::move(check);
  updateNetworkBanner(kinds);
}

core::Task<void> HomeShellState::runUserRefresh() {
  if (auto& refresh = shellSlots().refreshUserInfo) {
    auto reload = refresh();
    co_await std::move(reload);
  }
}

void HomeShellState::onWindowEvent(const std::string& eventName) {
  if (eventName == kFocusEvent) onWindowFocused();
}

void HomeShellState::onWindowActivated() {
  tray_.resetTrayIcon();
  if (auto& markRead = shellSlots().markOpenChatRead) markRead();
}

core::Task<void> HomeShellState::runWindowClose() {
  auto close = onWindowClose(tray_);
  co_await std::move(close);
}

core::Task<void> HomeShellState::runLogout() {
  tray_.resetTrayIcon();
  resetSessionProviders(*container_.get(sessionResetProvider));
  realtimeStarted_ = false;
  waitingAttempt_.reset();
  dropNotice();
  core::WebSocketService::instance().stopManually();
  // Same shell, same subscriptions: only the gate's page changes.
  if (rebuild_) rebuild_();
  co_return;
}

HomeShell::HomeShell(core::Container& container)
    : HomeShell(container, TrayController::instance()) {}

HomeShell::HomeShell(core::Container& container, TrayController& tray) : container_(container) {
  get_style_context()->add_class("home-shell");
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { trackLifecycleOnce(); });
  rebuild();
  state_ = std::make_unique<HomeShellState>(container_, tray, [this] { rebuild(); });
  state_->startHomeShell();
}

HomeShell::~HomeShell() {
  state_.reset();
  if (page_) remove(*page_);
  page_.reset();
}

void HomeShell::rebuild() {
  std::unique_ptr<Gtk::Widget> next;
  if (core::sessionToken.empty()) {
    const RegisteredPage* login = registeredSignInPage();
    next = login ? login->build(container_) : nullptr;
    if (!next) next = buildSignInPlaceholder();
  } else {
    next = std::make_unique<HomeScope>(container_);
  }
  if (page_) remove(*page_);
  disposeLater(std::exchange(page_, std::move(next)));
  pack_start(*page_, Gtk::PACK_EXPAND_WIDGET);
  page_->show();
}

void HomeShell::trackLifecycleOnce() {
  static bool tracked = false;
  if (tracked) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  tracked = true;
  ui::trackWindowLifecycle(*window);
}

void replaceHomeShell() {
  if (auto* root = rootApp()) root->rebuildHomePage();
}

}  // namespace app
