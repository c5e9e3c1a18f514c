#include "app/startup/startup_prefs.h"

#include "app/neighbours/address_book.h"
#include "app/startup/database_steps.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"

namespace app {

bool gifAvatarStatic = false;

namespace {

constexpr const char* kSettingPath = "v1/misc/setting";
constexpr const char* kDistributionPath = "v1/misc/configure-distribution";

core::Task<void> reloadAddressBookInBackground() {
  try {
    co_await reloadAddressBookCache();
  } catch (const std::exception& e) {
    core::printLine(std::string("reloadAddressBookCache error: ") + e.what());
  }
}

core::Task<void> applyAppSettings() {
  const std::string body = co_await fetchAppSettings();
  core::applyUploadSettings(body);
}

core::Task<void> applyDistribution() {
  const std::string body = co_await fetchConfigureDistribution();
  core::applyDistributionConfig(body);
}

}  // namespace

core::Task<std::string> fetchAppSettings() {
  try {
    auto answer = core::ApiClient::instance().json().getJson(kSettingPath);
    co_return co_await std::move(answer);
  } catch (const std::exception& e) {
    core::printLine(std::string("fetchAppSettings error: ") + e.what());
  }
  co_return std::string();
}

core::Task<std::string> fetchConfigureDistribution() {
  try {
    auto answer = core::ApiClient::instance().json().getJson(kDistributionPath);
    co_return co_await std::move(answer);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

core::Task<void> loadStartupPreferences() {
  co_await openChatDatabase();
  auto opened = core::Preferences::open(core::Preferences::defaultPath());
  std::shared_ptr<core::Preferences> store = co_await std::move(opened);
  core::setPreferencesStore(store);
  // secureToken (decrypted), else the older plain token; neither leaves the session empty.
  core::loadStoredToken();
  gifAvatarStatic = store->getBool(kGifAvatarStaticKey).value_or(false);
  reloadAddressBookInBackground().detach();
  applyAppSettings().detach();
  applyDistribution().detach();
}

}  // namespace app
