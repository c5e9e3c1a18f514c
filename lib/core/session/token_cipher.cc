#include "core/session/token_cipher.h"

#include <glib.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "core/config/settings.h"

namespace core {

namespace {

constexpr size_t kKeyBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::optional<std::string> run(bool encrypt, const std::string& input, const std::string& key,
                               const std::string& iv) {
  if (key.size() != kKeyBytes || iv.size() != kKeyBytes) return std::nullopt;
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) return std::nullopt;
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const auto* v = reinterpret_cast<const unsigned char*>(iv.data());
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, k, v, encrypt ? 1 : 0) != 1) {
    return std::nullopt;
  }
  std::vector<unsigned char> out(input.size() + kKeyBytes);
  int written = 0;
  int last = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &written,
                       reinterpret_cast<const unsigned char*>(input.data()),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(out.data()), written + last);
}

bool isBase64(const std::string& text) {
  if (text.empty() || text.size() % 4 != 0) return false;
  size_t padding = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return false;  // "=" only at the end
    if (!g_ascii_isalnum(c) && c != '+' && c != '/') return false;
  }
  return padding <= 2;
}

}  // namespace

std::string encryptTokenWith(const std::string& token, const std::string& key,
                             const std::string& iv) {
  auto cipher = run(true, token, key, iv);
  if (!cipher) return "";
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(cipher->data()), cipher->size());
  std::string result = encoded;
  g_free(encoded);
  return result;
}

std::optional<std::string> aes128CbcDecrypt(const std::string& cipher, const std::string& key,
                                            const std::string& iv) {
  if (cipher.empty() || cipher.size() % kKeyBytes != 0) return std::nullopt;
  return run(false, cipher, key, iv);
}

std::optional<std::string> aes128CbcEncrypt(const std::string& plain, const std::string& key,
                                            const std::string& iv) {
  return run(true, plain, key, iv);
}

std::optional<std::string> decodeStrictBase64(const std::string& text) {
  if (!isBase64(text)) return std::nullopt;
  gsize length = 0;
  guchar* raw = g_base64_decode(text.c_str(), &length);
  std::string bytes(reinterpret_cast<const char*>(raw), length);
  g_free(raw);
  return bytes;
}

std::optional<std::string> decryptStoredToken(const std::string& stored, const std::string& iv,
                                              const std::string& key) {
  auto cipher = decodeStrictBase64(stored);
  if (!cipher) return std::nullopt;
  auto plain = aes128CbcDecrypt(*cipher, key, iv);
  if (!plain || !g_utf8_validate(plain->data(), static_cast<gssize>(plain->size()), nullptr)) {
    return std::nullopt;
  }
  return plain;
}

std::string encryptToken(const std::string& token) {
  return encryptTokenWith(token, settings().tokenKey, settings().tokenIv);
}

}  // namespace core
