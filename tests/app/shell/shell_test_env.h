// A home shell on its own container and tray controller, with recording stand-ins of the
// window and tray channels, a network state the test sets, a toast overlay for banners
// and the stand-in service as API and realtime server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/home/home_registry.h"
#include "app/links/app_links.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast_overlay.h"
#include "app/tray/tray_controller.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/lifecycle/window_events.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/state/listener_list.h"
#include "core/ws/websocket_service.h"
#include "tests/app/app_test_env.h"
#include "tests/support/fake_channel.h"

namespace shelltest {

// Stands in for the platform's network state: a test sets the kinds through change(), check()
// answers with the latest ones, and subscribers added through watch() are told of each change.
class FakeNetwork : public core::NetworkState {
 public:
  core::Task<core::ConnectionKinds> check() override { co_return now; }
  core::Subscription watch(std::function<void(const core::ConnectionKinds&)> fn) override {
    return listeners_->add(std::move(fn));
  }
  void change(core::ConnectionKinds kinds) {
    // The new kinds are stored before listeners run, so a callback that calls check() already
    // reads them. The copy also has to come before the move on the next line, which empties the
    // argument.
    now = kinds;
    listeners_->notify(std::make_shared<const core::ConnectionKinds>(std::move(kinds)));
  }
  core::ConnectionKinds now{"other"};

 private:
  std::shared_ptr<core::detail::ListenerList<core::ConnectionKinds>> listeners_ =
      std::make_shared<core::detail::ListenerList<core::ConnectionKinds>>();
};

class ShellTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Only the socket URL is replaced in a copy of the current settings, so whatever the base
    // fixture put there stays in force.
    core::Settings s = core::settings();
    s.websocketUrl = service_->websocketUrl();
    core::setSettings(s);
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    core::WindowEvents::instance().attach(messenger_);
    wm_ = std::make_unique<testsupport::FakeChannel>(messenger_, "window_manager");
    trayChannel_ = std::make_unique<testsupport::FakeChannel>(messenger_, "system_tray");
    trayChannel_->answers["isVisible"] = true;
    network_ = std::make_shared<FakeNetwork>();
    app::setShellNetworkState(network_);
    app::resetIncomingLinks();
    // A test may overwrite the global slots freely, because this copy is put back in TearDown.
    savedSlots_ = app::shellSlots();
    // The sink captures the fixture, so it must be swapped for the previous one before the fixture
    // is destroyed.
    previousLog_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
    container_ = std::make_unique<core::Container>();
    toasts_ = std::make_unique<app::ToastOverlay>();
  }
  void TearDown() override {
    // The shell was built on references to the container and the tray controller, so it goes
    // first, before either of them is reset.
    shell_.reset();
    core::WebSocketService::instance().stopManually();
    // Work still queued on the loop runs here, while the toasts, the container and the tray it may
    // use are still alive.
    testsupport::drainLoop();
    toasts_.reset();
    container_.reset();
    tray_.reset();
    app::shellSlots() = savedSlots_;
    // What a test registered may point into it; the next one starts from nothing.
    app::detail::clearHomeRegistry();
    app::setShellNetworkState(nullptr);
    app::resetIncomingLinks();
    core::setAppLogSink(previousLog_);
    core::WindowEvents::instance().detach();
    core::setPlatformMessenger(nullptr);
    AppTest::TearDown();
  }

  // Builds the shell on the fixture's container and tray. The new shell is constructed before an
  // old one in shell_ is released, so a test that starts twice resets shell_ first; that reset
  // also ends the returned reference.
  app::HomeShell& start() {
    shell_ = std::make_unique<app::HomeShell>(*container_, *tray_);
    return *shell_;
  }
  // Sends a window event as the window-manager plugin does.
  void windowEvent(const std::string& name) {
    wm_->emit("onEvent", engine::ValueMap{{"eventName", name}});
  }
  // Matches a whole line exactly; a line that merely contains the text does not count.
  bool logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<testsupport::FakeChannel> wm_, trayChannel_;
  std::shared_ptr<FakeNetwork> network_;
  app::ShellSlots savedSlots_;
  std::vector<std::string> log_;
  core::LogSink previousLog_;
  std::unique_ptr<core::Container> container_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<app::TrayController> tray_ = std::make_unique<app::TrayController>();
  // Declared last so that it is destroyed first, ahead of the tray and container it refers to,
  // even if TearDown did not get as far as resetting it.
  std::unique_ptr<app::HomeShell> shell_;
};

}  // namespace shelltest
