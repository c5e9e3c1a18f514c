#include "app/startup/startup_prefs.h"

#include <nlohmann/json.hpp>

#include "app/neighbours/address_book.h"
#include "app/startup/database_steps.h"
#include "core/api/api_client.h"
#include "core/config/media_config.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "ui/avatar/avatar.h"

namespace app {

namespace {

constexpr const char* kSettingPath = "v1/misc/setting";
constexpr const char* kDistributionPath = "v1/misc/configure-distribution";

core::Task<void> reloadAddressBookInBackground() {
  try {
    co_await reloadAddressBookCache();
  } catch (const std::exception& e) {
    core::appLog(std::string("reloadAddressBookCache error: ") + e.what());
  }
}

constexpr int kSuccessCode = 1;

// An answer that is not the service's JSON with code 1 changes nothing; it is logged so that
// a broken server shows up somewhere. "" was logged by the fetch already.
void logUnusableAnswer(const char* fetch, const std::string& body) {
  if (body.empty()) return;
  const auto doc = core::parseJson(body);
  if (doc.is_object()) {
    auto code = doc.find("code");
    if (code != doc.end() && code->is_number_integer() && *code == kSuccessCode) return;
  }
  const std::string line = std::string(fetch) + " 的回答无法使用，沿用默认设置";
  core::appLog(line);
}

core::Task<void> applyAppSettings() {
  const std::string body = co_await fetchAppSettings();
  logUnusableAnswer("fetchAppSettings", body);
  core::applyUploadSettings(body);
}

core::Task<void> applyDistribution() {
  const std::string body = co_await fetchConfigureDistribution();
  logUnusableAnswer("fetchConfigureDistribution", body);
  core::applyDistributionConfig(body);
}

}  // namespace

core::Task<std::string> fetchAppSettings() {
  try {
    auto answer = core::ApiClient::instance().json().getJson(kSettingPath);
    co_return co_await std::move(answer);
  } catch (const std::exception& e) {
    core::appLog(std::string("fetchAppSettings error: ") + e.what());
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
  ui::setGifAvatarStatic(store->getBool(kGifAvatarStaticKey).value_or(false));
  // The address book needs a session; a sign-in loads it itself.
  if (!core::sessionToken.empty()) reloadAddressBookInBackground().detach();
  applyAppSettings().detach();
  applyDistribution().detach();
}

}  // namespace app
