// The link opener's surroundings: the stand-in service, a fresh application container, a
// root navigator in a window, the toast overlay, a recording URL launcher on the platform
// side and a recording add-card slot.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/links/app_links.h"
#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast_overlay.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "engine/method_channel.h"
#include "tests/app/app_test_env.h"

namespace linkstest {

inline constexpr const char* kActivityHost = "activity.test.example";
inline constexpr const char* kShareHost = "share.test.example";
inline constexpr const char* kWebHost = "www.test.example";

struct LauncherCall {
  std::string method;
  std::string url;
  engine::Value arguments;
};

struct CardShown {
  proto::ChatType type;
  std::string chatId;
  Gtk::Window* parent;
};

class LinksTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    core::Settings s = core::settings();
    s.activityHost = kActivityHost;
    s.shareLinkHost = kShareHost;
    s.webSiteHost = kWebHost;
    core::setSettings(s);
    app::resetAppContainer();
    app::resetIncomingLinks();
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    messenger_->setHandler(
        engine::Side::Platform, "url_launcher",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          launcherCalls_.push_back({call.method, call.arguments["url"].asString(), call.arguments});
          r->success(call.method == "canLaunch" ? canLaunch_ : true);
        });
    app::shellSlots().addFriendInfoPage = [this](proto::ChatType type, const std::string& id,
                                                 Gtk::Window* parent) {
      cards_.push_back({type, id, parent});
    };
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
    toasts_ = std::make_unique<app::ToastOverlay>();
    navigator_ = std::make_unique<app::Navigator>();
    window_ = std::make_unique<Gtk::Window>();
    window_->add(*navigator_);
  }

  void TearDown() override {
    window_.reset();
    navigator_.reset();
    toasts_.reset();
    app::shellSlots() = app::ShellSlots{};
    app::resetIncomingLinks();
    testsupport::drainLoop();
    app::resetAppContainer();
    core::setPlatformMessenger(nullptr);
    core::setAppLogSink(previousSink_);
    AppTest::TearDown();
  }

  std::vector<LauncherCall> launches() const {
    std::vector<LauncherCall> out;
    for (const auto& c : launcherCalls_) {
      if (c.method == "launch") out.push_back(c);
    }
    return out;
  }

  std::vector<std::string> toastTexts() const { return toasts_->toastTexts(); }

  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<LauncherCall> launcherCalls_;
  bool canLaunch_ = true;
  std::vector<CardShown> cards_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<app::Navigator> navigator_;
  std::unique_ptr<Gtk::Window> window_;
};

}  // namespace linkstest
