// A fresh session against the stand-in service for each API test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace apitest {

class ApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    core::Settings s = core::settings();
    s.chatApiBase = service_->baseUrl();
    s.webApiBase = service_->baseUrl() + "web/";
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    core::sessionToken.clear();
    core::sessionGeneration = 0;
    core::currentUser.Clear();
    core::appVersion = core::packageVersion();
    core::deviceIdValue().clear();
    logoutSub_ = core::eventBus().on<core::AppEvent>([this](const core::AppEvent& e) {
      if (e.type == core::AppEvent::kLogout) ++logoutEvents_;
    });
  }

  void TearDown() override {
    core::blockOn(prefs_->flush());
    core::setPreferencesStore(nullptr);
    logoutSub_.reset();
    testsupport::drainLoop();
  }

  // Lets bus deliveries of this loop turn arrive.
  void settle() { testsupport::drainLoop(); }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinService> service_;
  std::shared_ptr<core::Preferences> prefs_;
  core::Subscription logoutSub_;
  int logoutEvents_ = 0;
};

}  // namespace apitest
