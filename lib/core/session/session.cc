#include "core/session/session.h"

#include <vector>

#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/session/token_cipher.h"

#ifndef LARKBAY_VERSION
#define LARKBAY_VERSION "0.0.0"
#endif

namespace core {

std::string sessionToken;
std::int64_t sessionGeneration = 0;
proto::User currentUser;
std::string platformName = "linux";
std::string appVersion;

namespace {

constexpr const char* kSecureTokenKey = "secureToken";
constexpr const char* kPlainTokenKey = "token";

std::function<void()>& addressBookReset() {
  static std::function<void()> slot;
  return slot;
}

std::vector<std::function<void()>>& sessionEndSlots() {
  static std::vector<std::function<void()>> slots;
  return slots;
}

}  // namespace

std::string packageVersion() { return LARKBAY_VERSION; }

void setAddressBookResetSlot(std::function<void()> slot) { addressBookReset() = std::move(slot); }

void addSessionEndSlot(std::function<void()> slot) { sessionEndSlots().push_back(std::move(slot)); }

void saveSessionToken(const std::string& token) {
  sessionToken = token;
  ++sessionGeneration;
  if (auto prefs = preferencesStore()) prefs->setString(kSecureTokenKey, encryptToken(token));
}

void clearLocalUserData() {
  if (auto prefs = preferencesStore()) prefs->clear();
  if (addressBookReset()) addressBookReset()();
}

void clearLoginState() {
  clearLocalUserData();
  sessionToken.clear();
  ++sessionGeneration;
  currentUser = proto::User();
  for (const auto& slot : sessionEndSlots()) slot();
}

bool isSessionCurrent(std::int64_t generation) {
  return !sessionToken.empty() && generation == sessionGeneration;
}

bool loadStoredToken() {
  auto prefs = preferencesStore();
  if (!prefs) return false;
  if (auto stored = prefs->getString(kSecureTokenKey)) {
    auto token = decryptStoredToken(*stored, settings().tokenIv, settings().tokenKey);
    if (token) {
      sessionToken = *token;
      ++sessionGeneration;
      // An older version's plain copy is never read while this one exists: drop it.
      if (prefs->containsKey(kPlainTokenKey)) prefs->remove(kPlainTokenKey);
      return true;
    }
    // A token we cannot read would stall start-up; start signed out instead, and leave
    // nothing of the account it belonged to (preferences, cached lists), as a sign-out does.
    appLog("secureToken could not be decrypted; starting signed out");
    clearLoginState();
    return false;
  }
  if (auto plain = prefs->getString(kPlainTokenKey)) {
    sessionToken = *plain;
    ++sessionGeneration;
    // The token stays stored only in its encrypted form.
    prefs->setString(kSecureTokenKey, encryptToken(*plain));
    prefs->remove(kPlainTokenKey);
    return true;
  }
  return false;
}

}  // namespace core
