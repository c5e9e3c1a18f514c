// The stand-in's LiveKit join tokens, checked by livekit-server-sdk's TokenVerifier.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/run_program.h"
#include "tests/support/standin_livekit.h"

namespace {

using nlohmann::json;

// The script path hangs on the LARKBAY_SOURCE setting of the build, not on the folder the test is
// started from.
const std::string kTokens = std::string(LARKBAY_SOURCE) + "/tests/support/livekit/tokens.mjs";

// Runs the script in a node process of its own: ok tells whether the token was accepted, out then
// holds its claims as JSON, and err holds the reason of a refusal.
testsupport::ProgramResult verify(const standin::LiveKitKeys& keys, const std::string& token) {
  return testsupport::runProgram({"node", kTokens, "verify", keys.apiKey, keys.apiSecret, token});
}

standin::LiveKitJoin alice() {
  standin::LiveKitJoin join;
  join.identity = "10001";
  join.name = "Alice";
  join.room = "room-1001";
  join.avatarUrl = "https://cdn.example/a.png";
  join.nickname = "爱丽丝";
  return join;
}

TEST(LiveKitToken, TheServerSdkAcceptsOursWithItsClaims) {
  const auto keys = standin::liveKitKeys();
  const auto result = verify(keys, standin::mintLiveKitToken(alice(), keys));
  ASSERT_TRUE(result.ok) << result.err;
  const json claims = json::parse(result.out);
  EXPECT_EQ(claims["iss"], keys.apiKey);
  EXPECT_EQ(claims["sub"], "10001");
  EXPECT_EQ(claims["name"], "Alice");
  EXPECT_EQ(claims["video"]["roomJoin"], true);
  EXPECT_EQ(claims["video"]["room"], "room-1001");
  // Compared as a whole object, so an extra attribute fails as well as a missing one.
  EXPECT_EQ(claims["attributes"],
            (json{{"avatarUrl", "https://cdn.example/a.png"}, {"nickname", "爱丽丝"}}));
  EXPECT_GT(claims["exp"].get<long>(), claims["nbf"].get<long>());
}

TEST(LiveKitToken, TheServerSdkRefusesAWrongSecretAndAnExpiredToken) {
  const auto keys = standin::liveKitKeys();
  // The key name stays the same, so only the signing secret can cause the refusal.
  const auto other = standin::LiveKitKeys{keys.apiKey, keys.apiSecret + "x"};
  EXPECT_FALSE(verify(keys, standin::mintLiveKitToken(alice(), other)).ok);

  auto expired = alice();
  expired.validFor = std::chrono::seconds(-60);
  const auto result = verify(keys, standin::mintLiveKitToken(expired, keys));
  EXPECT_FALSE(result.ok);
  // The reason is checked too, since a script that failed to run would also give a false ok.
  EXPECT_NE(result.err.find("EXPIRED"), std::string::npos) << result.err;
}

TEST(LiveKitToken, KeysAreTheStandinsSettings) {
  g_setenv("LARKBAY_STANDIN_LIVEKIT_API_KEY", "key-from-env", TRUE);
  g_setenv("LARKBAY_STANDIN_LIVEKIT_API_SECRET", "secret-from-env-0123456789abcdef", TRUE);
  const auto keys = standin::liveKitKeys();
  // Unset before the first expectation, so that later tests in this process do not see these keys.
  g_unsetenv("LARKBAY_STANDIN_LIVEKIT_API_KEY");
  g_unsetenv("LARKBAY_STANDIN_LIVEKIT_API_SECRET");
  EXPECT_EQ(keys.apiKey, "key-from-env");
  // Verified with the literals rather than with keys, which ties the signature to the values set
  // above.
  EXPECT_TRUE(verify({"key-from-env", "secret-from-env-0123456789abcdef"},
                     standin::mintLiveKitToken(alice(), keys))
                  .ok);
}

}  // namespace
