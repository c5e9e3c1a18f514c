/*
 * Converts raw bytes to and from URL-safe base64 and signs data with HMAC, using GLib and OpenSSL
 * on strings that may contain zero bytes.
 */
#include "tests/support/standin_codec.h"

#include <glib.h>
#include <openssl/hmac.h>

#include <algorithm>

namespace standin {

std::string base64Url(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

// The padding stands at the end, so erasing from the first "=" is enough: the byte "a" encodes to
// "YQ==" and becomes "YQ".
std::string base64UrlUnpadded(const std::string& bytes) {
  std::string out = base64Url(bytes);
  out.erase(std::find(out.begin(), out.end(), '='), out.end());
  return out;
}

std::string unBase64Url(std::string text) {
  std::replace(text.begin(), text.end(), '-', '+');
  // The decoder expects lengths in multiples of four, so "YQ" is filled up to "YQ==" again.
  std::replace(text.begin(), text.end(), '_', '/');
  while (text.size() % 4 != 0) text += '=';
  gsize size = 0;
  guchar* decoded = g_base64_decode(text.c_str(), &size);
  // The explicit size keeps zero bytes in the decoded data.
  std::string out(reinterpret_cast<const char*>(decoded), size);
  g_free(decoded);
  return out;
}

std::string hmac(const EVP_MD* md, const std::string& key, const std::string& data) {
  // Large enough for any digest; HMAC reports the length used, 20 bytes for SHA-1 and 32 for
  // SHA-256.
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(md, key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &size);
  return std::string(reinterpret_cast<const char*>(out), size);
}

}  // namespace standin
