// The coin pages' surroundings (a signed-in user, the account and me stand-ins, a window
// with the toast overlay) plus what the dashboard reaches: the bot recommendations and the
// friend application, the conversation sort change, and a recording URL launcher.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "engine/method_channel.h"
#include "tests/features/me/coin_pages/coin_env.h"
#include "tests/support/standin_bot_discovery.h"
#include "tests/support/standin_conversations.h"

namespace dashtest {

inline constexpr char kWebHost[] = "www.dash.example";

class DashboardEnv : public metest::CoinEnv {
 protected:
  void SetUp() override {
    CoinEnv::SetUp();
    if (IsSkipped()) return;
    saved_ = core::settings();
    core::Settings s = core::settings();
    s.webSiteHost = kWebHost;
    core::setSettings(s);
    bots_ = std::make_unique<standin::BotDiscoveryStandin>(*service_);
    chats_ = std::make_unique<standin::ConversationsStandin>(*service_);
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    messenger_->setHandler(
        engine::Side::Platform, "url_launcher",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "launch") launched_.push_back(call.arguments["url"].asString());
          r->success(call.method == "canLaunch" ? canLaunch_ : true);
        });
    // The sign-out sends the device's id.
    messenger_->setHandler(engine::Side::Platform, "unique_device_id",
                           [](const engine::MethodCall&, std::shared_ptr<engine::Responder> r) {
                             r->success(std::string("device-dash"));
                           });
  }
  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    CoinEnv::TearDown();
    core::setPlatformMessenger(nullptr);
    core::setSettings(saved_);
  }

  core::Settings saved_;
  std::unique_ptr<standin::BotDiscoveryStandin> bots_;
  std::unique_ptr<standin::ConversationsStandin> chats_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::string> launched_;
  bool canLaunch_ = true;
};

}  // namespace dashtest
