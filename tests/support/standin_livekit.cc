/*
 * Builds signed join tokens from a participant's details and a key pair. The keys come from the
 * environment or from the built-in defaults, and are read again at each call that doesn't pass its
 * own.
 */
#include "tests/support/standin_livekit.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "tests/support/standin_codec.h"

namespace standin {

namespace {

constexpr char kDefaultApiKey[] = "larkbay-standin";
constexpr char kDefaultApiSecret[] = "standin-secret-for-loopback-tests-only-0123";

std::string setting(const char* name, const char* fallback) {
  const char* value = g_getenv(name);
  // A variable set to an empty string counts as unset.
  return value && *value ? value : fallback;
}

}  // namespace

LiveKitKeys liveKitKeys() {
  return {setting("LARKBAY_STANDIN_LIVEKIT_API_KEY", kDefaultApiKey),
          setting("LARKBAY_STANDIN_LIVEKIT_API_SECRET", kDefaultApiSecret)};
}

std::string mintLiveKitToken(const LiveKitJoin& join, const LiveKitKeys& keys, std::time_t now) {
  const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  const nlohmann::json claims = {
      {"iss", keys.apiKey},
      {"sub", join.identity},
      {"nbf", now},
      {"exp", now + join.validFor.count()},
      {"name", join.name},
      {"video",
       {{"roomJoin", true},
        {"room", join.room},
        {"canPublish", true},
        {"canSubscribe", true},
        {"canPublishData", true}}},
      {"attributes", {{"avatarUrl", join.avatarUrl}, {"nickname", join.nickname}}},
  };
  // The signature covers the encoded text, not the JSON, so the same string must be signed and
  // sent. With the default validity of six hours, a `now` of 1000 gives nbf 1000 and exp 22600.
  const std::string signingInput =
      base64UrlUnpadded(header.dump()) + "." + base64UrlUnpadded(claims.dump());
  return signingInput + "." + base64UrlUnpadded(hmac(EVP_sha256(), keys.apiSecret, signingInput));
}

}  // namespace standin
