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

// With the key and vector of the settings.
std::string encryptToken(const std::string& token);

}  // namespace core
