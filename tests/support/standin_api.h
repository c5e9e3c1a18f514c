// Points the client's API at a stand-in service and starts from a signed-out session, as
// the tests of API-backed parts do in their set-up. Tests that use it link core_api.
#pragma once

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "tests/support/standin_service.h"

namespace testsupport {

inline void useStandinApi(const standin::StandinService& service) {
  core::Settings s = core::settings();
  s.chatApiBase = service.baseUrl();
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  core::sessionToken.clear();
  core::sessionGeneration = 0;
}

}  // namespace testsupport
