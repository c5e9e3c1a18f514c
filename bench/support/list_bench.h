// What the benchmarks of pushes into a loaded conversation list share: the stand-in serving
// the list (and taking the read marks), a signed-in session pointed at it with appLog
// silenced as start-up does, and a loop run for a stretch of real time.
#pragma once

#include <glib.h>

#include <chrono>
#include <string>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "tests/support/standin_service.h"

namespace benchsupport {

inline void serveListSignedIn(standin::StandinService& service, std::string listAnswer) {
  core::setAppLogSink([](std::string_view) {});
  service.onBytes("POST", "v1/conversation/list", std::move(listAnswer));
  service.onJson("POST", "v1/conversation/dismiss-notification", nullptr);
  core::Settings settings = core::settings();
  settings.chatApiBase = service.baseUrl();
  core::setSettings(settings);
  core::ApiClient::instance().reloadBases();
  core::saveSessionToken("bench-token");
  core::currentUser.set_userid("u-me");
}

inline void runLoopFor(std::chrono::steady_clock::duration span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
}

}  // namespace benchsupport
