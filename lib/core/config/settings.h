// Service addresses and other settings. Built-in defaults < the settings file
// ($LARKBAY_SETTINGS, else $XDG_CONFIG_HOME/larkbay/settings.json) < environment variables
// named LARKBAY_ plus the key in upper snake case (chatApiBase -> LARKBAY_CHAT_API_BASE).
// A malformed file is reported once on stderr and the defaults are used.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace core {

struct Settings {
  std::string chatApiBase;   // chat API host, ends in "/"
  std::string webApiBase;    // web API host, ends in "/"
  std::string websocketUrl;  // realtime link address used when the server names none
  std::string fileCdnBase;   // media bases until the server's distribution config arrives
  std::string imageCdnBase;
  std::string videoCdnBase;
  std::string audioCdnBase;
  std::string webSiteOrigin;   // the web site: share links, homepages, CDN Referer
  // Host names only (no scheme): links of the share-link host open the add card, the
  // activity site alone receives the session token, web site addresses carry the app token.
  std::string shareLinkHost;
  std::string activityHost;
  std::string webSiteHost;
  std::string crashReportDsn;  // crash-report server; empty sends nothing
  std::string tokenKey;        // 16 characters: the key of the stored session token
  std::string tokenIv;         // 16 characters: its initialisation vector
  // A PEM file with the service's RSA public key for the WebDAV mount exchange; "" uses the
  // bundled asset key/apps_public.pem.
  std::string mountPublicKeyFile;
  // Object store: the upload host ("" asks the region service for the token's bucket) and
  // the region service.
  std::string objectStoreUploadHost;
  std::string objectStoreRegionHost;
  // Host of bot developers' event subscription link (no scheme), shown to bot creators.
  std::string subscriptionHost;
  // The chat a successful daily raffle opens (the raffle's results are posted there).
  std::string raffleChatId;
  // What the about page shows: the support address, the legal lines, the app's registration
  // number and the registration authority's site.
  std::string supportEmail;
  std::string copyrightLine;
  std::string companyName;
  std::string appRegistrationNumber;
  std::string registrationAuthorityUrl;
  // The four generative-model filings, each "model name|filing number".
  std::string modelFiling1;
  std::string modelFiling2;
  std::string modelFiling3;
  std::string modelFiling4;
  // User ids that see the developer switches, separated by commas; the first sees both.
  std::string developerUserIds;
  // The post editors' writing tips link to these: the user agreement and a Markdown guide.
  std::string userAgreementUrl;
  std::string markdownGuideUrl;
  // The LiveKit server of group rooms; join tokens ride in its query, so wss:, or ws: to a
  // loopback host only (core::liveKitServerUrl applies that rule).
  std::string liveKitUrl;
  // The WebRTC engine: "test" captures from generated sources instead of the camera and
  // microphone; audioOutput "none" plays no remote sound; iceLocalAddresses (separated by
  // commas) limits ICE gathering to those local addresses ("" lets it pick).
  std::string mediaCaptureSource;
  std::string audioOutput;
  std::string iceLocalAddresses;
  // The public STUN servers and the service's TURN server of peer connections and group
  // rooms: host names (the first STUN server is asked on port 19302, the others on the
  // default port; the TURN server on 3478 over UDP) and the TURN account.
  std::string stunHost1;
  std::string stunHost2;
  std::string stunHost3;
  std::string turnHost;
  std::string turnUsername;
  std::string turnCredential;
};

// One setting: its key in files, its variable name and where it lives in Settings.
struct SettingKey {
  const char* key;
  std::string Settings::*field;
  const char* defaultValue;
};

const std::vector<SettingKey>& settingKeys();

// "chatApiBase" -> "LARKBAY_CHAT_API_BASE".
std::string settingEnvName(const std::string& key);

// Reads the settings from `filePath` (none: no file) and `getenv`; `warn` receives
// the one line about a malformed file.
Settings loadSettings(const std::optional<std::string>& filePath,
                      const std::function<const char*(const char*)>& getenv,
                      const std::function<void(const std::string&)>& warn);

// The default settings file path for this process's environment.
std::string defaultSettingsPath();

// The process's settings, loaded at first use.
const Settings& settings();
// Replaces the process's settings (tests and the stand-in service runner).
void setSettings(Settings s);
// Loads them again from the file and the environment.
void reloadSettings();

}  // namespace core
