// What the stand-in's tokens are made of: URL-safe base64 (RFC 4648 §5) and HMAC signatures.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace standin {

// With "=" padding, as the object store's tokens carry it.
std::string base64Url(const std::string& bytes);
// Without padding, as JSON Web Tokens carry it.
std::string base64UrlUnpadded(const std::string& bytes);
// Accepts either form.
std::string unBase64Url(std::string text);

// HMAC of `data` under `key` with the digest `md` (EVP_sha1(), EVP_sha256()), as raw bytes.
std::string hmac(const EVP_MD* md, const std::string& key, const std::string& data);

}  // namespace standin
