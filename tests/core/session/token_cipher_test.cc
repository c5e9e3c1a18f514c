#include "core/session/token_cipher.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kKey = "meadowStoneQuiz7";
const std::string kIv = "harborLightWaves";

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// The same encryption by the openssl command line tool.
std::string opensslEncrypt(const std::string& token) {
  std::string cmd = "sh -c \"printf '%s' '" + token +
                    "' | openssl enc -aes-128-cbc -base64 -A -K " + hex(kKey) + " -iv " + hex(kIv) +
                    "\"";
  gchar* out = nullptr;
  gint status = 0;
  EXPECT_TRUE(g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr));
  std::string result = out ? out : "";
  g_free(out);
  return result;
}

TEST(TokenCipher, MatchesOpensslAndRoundTrips) {
  for (const std::string token : {"a", "0123456789abcde", "0123456789abcdef",
                                  "eyJhbGciOiJIUzI1NiJ9.session.token.longer.than.a.block"}) {
    const std::string stored = core::encryptTokenWith(token, kKey, kIv);
    EXPECT_EQ(stored, opensslEncrypt(token)) << token;
    EXPECT_EQ(stored.size() % 4, 0u);
    gsize raw = 0;
    g_free(g_base64_decode(stored.c_str(), &raw));
    EXPECT_EQ(raw % 16, 0u);
    EXPECT_EQ(raw, (token.size() / 16 + 1) * 16);
    EXPECT_EQ(core::decryptStoredToken(stored, kIv, kKey), token);
    // Fixed vector: the same token always gives the same text.
    EXPECT_EQ(core::encryptTokenWith(token, kKey, kIv), stored);
  }
}

TEST(TokenCipher, DamagedStoredTokensGiveNothing) {
  const std::string good = core::encryptTokenWith("token-value", kKey, kIv);
  struct Case {
    std::string stored;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"not base64!", "not Base64"},
      {"QUJD", "three bytes: not a whole block"},
      {good.substr(0, good.size() - 4), "cut short"},
      {core::encryptTokenWith("token-value", "otherKeyOf16char", kIv), "another key: bad padding"},
      {"=" + good.substr(1), "padding in front"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::decryptStoredToken(c.stored, kIv, kKey), std::nullopt) << c.why;
  }
  EXPECT_EQ(core::encryptTokenWith("x", "short", kIv), "");
}

}  // namespace
