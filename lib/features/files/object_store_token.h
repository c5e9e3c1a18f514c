// Upload tokens of the object store: "<access key>:<signature>:<base64url(put policy)>",
// where the policy is JSON whose "scope" is "<bucket>" or "<bucket>:<key>".
#pragma once

#include <optional>
#include <string>

namespace files {

struct UploadTokenInfo {
  std::string accessKey;
  std::string bucket;
  std::optional<std::string> scopeKey;  // the one key the token allows, when it names one
};

// URL-safe Base64 with padding ("-" and "_" for "+" and "/").
std::string base64UrlEncode(const std::string& bytes);
// Accepts the text with or without padding; none for anything that is not such Base64.
std::optional<std::string> base64UrlDecode(const std::string& text);

// Throws ObjectStoreError for a token that is not of that form.
UploadTokenInfo parseUploadToken(const std::string& token);

}  // namespace files
