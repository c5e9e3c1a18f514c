// The stored form of the session token (preference "secureToken"): AES-128-CBC with PKCS7
// padding under a fixed key and vector (settings), written as standard Base64.
#pragma once

#include <optional>
#include <string>

namespace core {

// Base64 of the ciphertext; "" when the key or vector is not 16 bytes.
std::string encryptTokenWith(const std::string& token, const std::string& key,
                             const std::string& iv);

// The token, or nothing for text that is not Base64, a wrong length, bad padding or
// bytes that are not UTF-8.
std::optional<std::string> decryptStoredToken(const std::string& stored, const std::string& iv,
                                              const std::string& key);

// AES-128-CBC with PKCS7 padding, shared with other exchanges under 16-byte keys: the
// plain bytes, or nothing for a key or vector that is not 16 bytes, a cipher text whose
// length is not a whole number of blocks, or bad padding. Bytes in, bytes out: no text rule.
std::optional<std::string> aes128CbcDecrypt(const std::string& cipher, const std::string& key,
                                            const std::string& iv);
std::optional<std::string> aes128CbcEncrypt(const std::string& plain, const std::string& key,
                                            const std::string& iv);

// Standard Base64 with "=" filling, strictly: nothing for any other text (empty included).
std::optional<std::string> decodeStrictBase64(const std::string& text);

// With the key and vector of the settings.
std::string encryptToken(const std::string& token);

}  // namespace core
