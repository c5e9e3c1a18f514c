#include "features/files/object_store_token.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"
#include "features/files/object_store_error.h"

namespace files {

std::string base64UrlEncode(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(encoded);
  g_free(encoded);
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

std::optional<std::string> base64UrlDecode(const std::string& text) {
  std::string standard;
  standard.reserve(text.size() + 3);
  for (char c : text) {
    if (c == '-') {
      standard += '+';
    } else if (c == '_') {
      standard += '/';
    } else if (g_ascii_isalnum(c) || c == '=') {
      standard += c;
    } else {
      return std::nullopt;
    }
  }
  while (standard.size() % 4 != 0) standard += '=';
  gsize size = 0;
  guchar* decoded = g_base64_decode(standard.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(decoded), size);
  g_free(decoded);
  return out;
}

UploadTokenInfo parseUploadToken(const std::string& token) {
  const auto first = token.find(':');
  const auto last = token.rfind(':');
  if (first == std::string::npos || first == 0 || last == first) {
    throw ObjectStoreError("the upload token is not of the store's form");
  }
  const auto policyText = base64UrlDecode(token.substr(last + 1));
  const auto policy = policyText ? core::parseJson(*policyText) : nlohmann::json();
  if (!policy.is_object() || !policy.contains("scope") || !policy["scope"].is_string()) {
    throw ObjectStoreError("the upload token carries no readable policy");
  }
  const std::string scope = policy["scope"].get<std::string>();
  UploadTokenInfo info;
  info.accessKey = token.substr(0, first);
  const auto colon = scope.find(':');
  info.bucket = scope.substr(0, colon);
  if (colon != std::string::npos) info.scopeKey = scope.substr(colon + 1);
  if (info.bucket.empty()) throw ObjectStoreError("the upload token names no bucket");
  return info;
}

}  // namespace files
