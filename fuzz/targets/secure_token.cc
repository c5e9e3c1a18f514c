// The stored session token: any text decrypts to a token or to nothing; a token that comes
// out encrypts back to a text that decrypts to the same token.
#include <glib.h>

#include <cstddef>
#include <cstdint>

#include "core/config/settings.h"
#include "core/session/token_cipher.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const core::Settings& s = core::settings();
  const std::string stored = fuzz::bytesOf(data, size);
  auto token = core::decryptStoredToken(stored, s.tokenIv, s.tokenKey);
  if (token) {
    const std::string again = core::encryptTokenWith(*token, s.tokenKey, s.tokenIv);
    auto back = core::decryptStoredToken(again, s.tokenIv, s.tokenKey);
    fuzz::check(back && *back == *token, "a decrypted token does not survive a round trip");
  }
  // The other direction: the input as a token.
  const std::string enc = core::encryptTokenWith(stored, s.tokenKey, s.tokenIv);
  auto dec = core::decryptStoredToken(enc, s.tokenIv, s.tokenKey);
  if (g_utf8_validate(stored.data(), static_cast<gssize>(stored.size()), nullptr)) {
    fuzz::check(dec && *dec == stored, "an encrypted UTF-8 token does not decrypt to itself");
  }
  return 0;
}
