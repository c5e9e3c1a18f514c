#include "core/config/settings.h"

#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/text/json_text.h"
#include "core/text/utf8.h"

namespace core {

namespace {

// The service's real host names are not ours to ship; these are reserved example hosts
// that point nowhere until a settings file or variable names the real service.
const std::vector<SettingKey> kKeys = {
    {"chatApiBase", &Settings::chatApiBase, "https://chat-api.larkbay.example/"},
    {"webApiBase", &Settings::webApiBase, "https://web-api.larkbay.example/"},
    {"websocketUrl", &Settings::websocketUrl, "wss://chat-ws.larkbay.example/ws"},
    {"fileCdnBase", &Settings::fileCdnBase, "https://file-cdn.larkbay.example/"},
    {"imageCdnBase", &Settings::imageCdnBase, "https://image-cdn.larkbay.example/"},
    {"videoCdnBase", &Settings::videoCdnBase, "https://video-cdn.larkbay.example/"},
    {"audioCdnBase", &Settings::audioCdnBase, "https://audio-cdn.larkbay.example/"},
    {"webSiteOrigin", &Settings::webSiteOrigin, "https://www.larkbay.example"},
    {"shareLinkHost", &Settings::shareLinkHost, "www.larkbay.example"},
    {"activityHost", &Settings::activityHost, "activity.larkbay.example"},
    {"webSiteHost", &Settings::webSiteHost, "www.larkbay.example"},
    {"subscriptionHost", &Settings::subscriptionHost, "bot-subscribe.larkbay.example"},
    {"raffleChatId", &Settings::raffleChatId, "62518108"},
    {"supportEmail", &Settings::supportEmail, "support@larkbay.example"},
    {"copyrightLine", &Settings::copyrightLine, "Copyright © 栎桥 All Rights Reserved"},
    {"companyName", &Settings::companyName, "栎桥运营方（待配置）"},
    {"appRegistrationNumber", &Settings::appRegistrationNumber, "待配置"},
    {"registrationAuthorityUrl", &Settings::registrationAuthorityUrl,
     "https://app-registration.example/"},
    {"modelFiling1", &Settings::modelFiling1, "模型一（待配置）|备案号待公示"},
    {"modelFiling2", &Settings::modelFiling2, "模型二（待配置）|备案号待公示"},
    {"modelFiling3", &Settings::modelFiling3, "模型三（待配置）|备案号待公示"},
    {"modelFiling4", &Settings::modelFiling4, "模型四（待配置）|备案号待公示"},
    {"developerUserIds", &Settings::developerUserIds, ""},
    {"userAgreementUrl", &Settings::userAgreementUrl,
     "https://www.larkbay.example/support/agreement"},
    {"markdownGuideUrl", &Settings::markdownGuideUrl,
     "https://www.markdownguide.org/basic-syntax/"},
    {"mediaCaptureSource", &Settings::mediaCaptureSource, ""},
    {"audioOutput", &Settings::audioOutput, ""},
    {"iceLocalAddresses", &Settings::iceLocalAddresses, ""},
    {"stunHost1", &Settings::stunHost1, "stun1.larkbay.example"},
    {"stunHost2", &Settings::stunHost2, "stun2.larkbay.example"},
    {"stunHost3", &Settings::stunHost3, "stun3.larkbay.example"},
    {"turnHost", &Settings::turnHost, "turn.larkbay.example"},
    {"turnUsername", &Settings::turnUsername, "relayacc4"},
    {"turnCredential", &Settings::turnCredential, "tokenpin8"},
    {"crashReportDsn", &Settings::crashReportDsn, ""},
    {"liveKitUrl", &Settings::liveKitUrl, "wss://livekit.larkbay.example"},
    {"tokenKey", &Settings::tokenKey, "meadowStoneQuiz7"},
    {"tokenIv", &Settings::tokenIv, "harborLightWaves"},
    {"mountPublicKeyFile", &Settings::mountPublicKeyFile, ""},
    {"objectStoreUploadHost", &Settings::objectStoreUploadHost, ""},
    {"objectStoreRegionHost", &Settings::objectStoreRegionHost,
     "https://uc.objectstore.larkbay.example"},
};

std::unique_ptr<Settings> gSettings;

}  // namespace

const std::vector<SettingKey>& settingKeys() { return kKeys; }

std::string settingEnvName(const std::string& key) {
  std::string out = "LARKBAY_";
  for (size_t i = 0; i < key.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(key[i]);
    if (std::isupper(c) && i > 0) out += '_';
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

Settings loadSettings(const std::optional<std::string>& filePath,
                      const std::function<const char*(const char*)>& getenv,
                      const std::function<void(const std::string&)>& warn) {
  Settings s;
  for (const auto& k : kKeys) s.*(k.field) = k.defaultValue;

  if (filePath) {
    std::ifstream in(*filePath);
    if (in) {
      std::stringstream text;
      text << in.rdbuf();
      nlohmann::json doc = core::parseJson(text.str());
      if (doc.is_discarded() || !doc.is_object()) {
        warn("larkbay: the settings file " + *filePath +
             " is not a JSON object; using the built-in settings");
      } else {
        for (const auto& k : kKeys) {
          auto it = doc.find(k.key);
          if (it != doc.end() && it->is_string()) s.*(k.field) = it->get<std::string>();
        }
      }
    }
  }

  for (const auto& k : kKeys) {
    const std::string name = settingEnvName(k.key);
    if (const char* v = getenv(name.c_str())) s.*(k.field) = validText(v);
  }
  return s;
}

std::string defaultSettingsPath() {
  if (const char* explicitPath = g_getenv("LARKBAY_SETTINGS"); explicitPath && *explicitPath) {
    return explicitPath;
  }
  return std::string(g_get_user_config_dir()) + "/larkbay/settings.json";
}

void reloadSettings() {
  gSettings = std::make_unique<Settings>(loadSettings(
      defaultSettingsPath(), [](const char* n) { return g_getenv(n); },
      [](const std::string& line) { std::cerr << line << std::endl; }));
}

const Settings& settings() {
  if (!gSettings) reloadSettings();
  return *gSettings;
}

void setSettings(Settings s) { gSettings = std::make_unique<Settings>(std::move(s)); }

}  // namespace core
