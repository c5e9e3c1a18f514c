/*
 * Trades JSON requests with the mount service and turns the encrypted passwords it answers into
 * plain ones held by a per-group notifier. A load makes two random digit strings, sends each
 * encrypted under the public key, and keeps the plain pair in its coroutine frame until the answer
 * is decrypted with it. The decrypted list is published in one step after its last record
 * succeeds; startLoad runs the same path detached and turns exceptions into a log line. The
 * create, edit and delete requests do not touch that state, so a changed mount shows up only after
 * another load.
 */
#include "features/files/webdav_mounts.h"

#include <glib.h>
#include <openssl/crypto.h>
#include <openssl/decoder.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/session/token_cipher.h"
#include "core/state/container.h"
#include "core/text/plain_text.h"
#include "ui/theme/assets.h"
#include "core/text/json_text.h"

namespace files {

namespace {

constexpr int kMountSuccessCode = 1;
constexpr std::int64_t kMemberFlag = 1;

// Wipes a secret text before its memory goes back to the allocator.
struct WipeOnExit {
  // A reference, so the guard must be declared after the string it wipes: locals are destroyed in
  // reverse order, and the wipe then runs while the buffer still exists.
  std::string& text;
  ~WipeOnExit() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("无法读取公钥文件 " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

using PkeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using DecoderPtr = std::unique_ptr<OSSL_DECODER_CTX, decltype(&OSSL_DECODER_CTX_free)>;

// The decoder writes the new key through &key, and the returned pointer takes ownership of it. The
// null check after decoding covers a run that reports success without having produced a key.
PkeyPtr parsePublicKey(const std::string& pem) {
  EVP_PKEY* key = nullptr;
  // No structure named: both the SubjectPublicKeyInfo and the PKCS#1 forms decode.
  DecoderPtr decoder(OSSL_DECODER_CTX_new_for_pkey(&key, "PEM", nullptr, "RSA",
                                                   EVP_PKEY_PUBLIC_KEY, nullptr, nullptr),
                     &OSSL_DECODER_CTX_free);
  if (!decoder) throw std::runtime_error("公钥解析失败");
  const auto* data = reinterpret_cast<const unsigned char*>(pem.data());
  size_t length = pem.size();
  if (OSSL_DECODER_from_data(decoder.get(), &data, &length) != 1 || !key) {
    throw std::runtime_error("公钥解析失败");
  }
  return PkeyPtr(key, &EVP_PKEY_free);
}

std::string toBase64(const std::string& bytes) {
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = encoded;
  g_free(encoded);
  return out;
}

// Path and body are taken by value because a coroutine keeps its parameters in its frame;
// references could dangle once the caller's statement has ended.
core::Task<std::string> postMountRequest(std::string path, nlohmann::ordered_json body) {
  auto request = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
  co_return co_await std::move(request);
}

}  // namespace

std::string randomDigitString() {
  std::string digits;
  digits.reserve(kMountKeyDigits);
  // Bytes of 250 and above are dropped, so every digit is uniform over 0..9.
  constexpr unsigned char kUniformLimit = 250;
  // 250 is the largest multiple of 10 that fits a byte, so each digit has exactly 25 source
  // values: 137 gives 7, 249 gives 9, 250 is skipped. Without the cut, 0 to 5 would have 26 values
  // and 6 to 9 only 25. A batch of 32 bytes usually yields the 16 digits in one pass; if too many
  // are dropped, the loop draws another.
  while (digits.size() < kMountKeyDigits) {
    unsigned char batch[32];
    if (RAND_bytes(batch, sizeof batch) != 1) throw std::runtime_error("随机数生成失败");
    for (unsigned char b : batch) {
      if (b >= kUniformLimit) continue;
      digits.push_back(static_cast<char>('0' + b % 10));
      if (digits.size() == kMountKeyDigits) break;
    }
    OPENSSL_cleanse(batch, sizeof batch);
  }
  return digits;
}

std::string loadAppPublicKey() {
  // Keyed by path, so a changed setting reads its own file, while a file rewritten under the same
  // path is not read again. A failed read throws before the emplace and is retried on the next
  // call. The map has no lock and relies on the main-loop rule.
  static std::map<std::string, std::string> cache;
  const std::string& configured = core::settings().mountPublicKeyFile;
  const std::string path = configured.empty() ? ui::assetPath(kAppPublicKeyAsset) : configured;
  auto found = cache.find(path);
  if (found != cache.end()) return found->second;
  std::string pem = readWholeFile(path);
  cache.emplace(path, pem);
  return pem;
}

std::string encryptForService(const std::string& pem, const std::string& plain) {
  PkeyPtr key = parsePublicKey(pem);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    throw std::runtime_error("公钥加密失败");
  }
  const auto* in = reinterpret_cast<const unsigned char*>(plain.data());
  size_t outLength = 0;
  // With a null output buffer OpenSSL only reports the largest size the result can take; the
  // second call encrypts. For a 2048-bit key that is 256 bytes, or 344 characters once in Base64.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &outLength, in, plain.size()) != 1) {
    throw std::runtime_error("公钥加密失败");
  }
  std::string out(outLength, '\0');
  if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &outLength, in,
                       plain.size()) != 1) {
    throw std::runtime_error("公钥加密失败");
  }
  // The second call sets outLength to the bytes really written, which may be fewer than the bound
  // the buffer was sized for.
  out.resize(outLength);
  return toBase64(out);
}

std::string decryptMountPassword(const std::string& encoded, const std::string& key,
                                 const std::string& iv) {
  auto cipher = core::decodeStrictBase64(encoded);
  if (!cipher) throw std::runtime_error("挂载密码不是Base64");
  auto plain = core::aes128CbcDecrypt(*cipher, key, iv);
  if (!plain) throw std::runtime_error("挂载密码解密失败");
  WipeOnExit wipe{*plain};
  // GLib returns a newly allocated copy, a second plain-text buffer that the guard above does not
  // cover. It is therefore wiped by hand before g_free, and only after text has been copied from
  // it.
  gchar* valid = g_utf8_make_valid(plain->data(), static_cast<gssize>(plain->size()));
  std::string text = valid;
  OPENSSL_cleanse(valid, text.size());
  g_free(valid);
  return text;
}

core::Task<std::string> listMountSettings(std::string groupId, std::string encryptKey,
                                          std::string encryptIv) {
  nlohmann::ordered_json body = {
      {"groupId", groupId}, {"encryptKey", encryptKey}, {"encryptIv", encryptIv}};
  auto request = postMountRequest(kMountListPath, std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> createMountSetting(std::string groupId, std::string mountName,
                                           std::string webdavUrl, std::string webdavUserName,
                                           std::string webdavPassword,
                                           std::string webdavRootPath) {
  nlohmann::ordered_json body = {{"groupId", groupId},
                                 {"mountName", mountName},
                                 {"webdavUrl", webdavUrl},
                                 {"webdavUserName", webdavUserName},
                                 {"webdavPassword", webdavPassword},
                                 {"webdavRootPath", webdavRootPath}};
  auto request = postMountRequest(kMountCreatePath, std::move(body));
  co_return co_await std::move(request);
}

// The record is addressed by id alone, without the group. All five editable fields are sent each
// time, so the caller must pass the unchanged ones too.
core::Task<std::string> editMountSetting(std::int64_t id, std::string mountName,
                                         std::string webdavUrl, std::string webdavUserName,
                                         std::string webdavPassword, std::string webdavRootPath) {
  nlohmann::ordered_json body = {{"id", id},
                                 {"mountName", mountName},
                                 {"webdavUrl", webdavUrl},
                                 {"webdavUserName", webdavUserName},
                                 {"webdavPassword", webdavPassword},
                                 {"webdavRootPath", webdavRootPath}};
  auto request = postMountRequest(kMountEditPath, std::move(body));
  co_return co_await std::move(request);
}

core::Task<std::string> deleteMountSetting(std::int64_t id) {
  nlohmann::ordered_json body = {{"id", id}};
  auto request = postMountRequest(kMountDeletePath, std::move(body));
  co_return co_await std::move(request);
}

GroupMountListNotifier::GroupMountListNotifier(std::string groupId)
    : Notifier({}, "挂载列表销毁"), groupId_(std::move(groupId)) {}

core::Task<void> GroupMountListNotifier::loadGroupMounts() {
  // A fresh pair for each call, held as locals, so overlapping loads of one group cannot decrypt
  // with each other's key. Sixteen ASCII digits are 16 bytes, exactly the key and block size of
  // AES-128, and are used as they are.
  std::string key = randomDigitString();
  std::string iv = randomDigitString();
  WipeOnExit wipeKey{key};
  WipeOnExit wipeIv{iv};
  const std::string pem = loadAppPublicKey();
  std::string encryptKey = encryptForService(pem, key);
  std::string encryptIv = encryptForService(pem, iv);
  std::string group = groupId_;
  auto request = listMountSettings(std::move(group), std::move(encryptKey), std::move(encryptIv));
  const std::string text = co_await std::move(request);
  nlohmann::json answer = core::parseJson(text);  // not JSON: raised
  if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
  if (core::answerCode(answer) != kMountSuccessCode) {
    // A refusal counts as a finished load: the old list is cleared and nothing is thrown, so
    // startLoad logs nothing for it.
    setState({});
    co_return;
  }
  std::vector<MountSetting> mounts;
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    const auto list = data->find("list");
    if (list != data->end() && list->is_array()) {
      // Each record is copied so that its password can be replaced in place. Entries that are not
      // objects are skipped, but one password that fails to decrypt throws out of the loop before
      // setState, so a partial list is never published. With code 1 and no data.list array, the
      // loop is passed over and an empty list is published.
      for (MountSetting mount : *list) {
        if (!mount.is_object()) continue;
        const std::string encoded = mount.value("webdavPassword", "");
        mount["webdavPassword"] = decryptMountPassword(encoded, key, iv);
        mounts.push_back(std::move(mount));
      }
    }
  }
  setState(std::move(mounts));
}

void GroupMountListNotifier::startLoad() {
  // The lambda captures nothing and takes self as a parameter on purpose: parameters are copied
  // into the coroutine frame, while captures would live in the temporary lambda object, which is
  // gone after this statement.
  spawn([](GroupMountListNotifier* self) -> core::Task<void> {
    try {
      auto load = self->loadGroupMounts();
      co_await std::move(load);
    } catch (const std::exception& error) {
      // The messages above name no key, vector or password.
      core::appLog(std::string("加载挂载失败: ") + error.what());
    }
  }(this));
}

const core::FamilyProvider<GroupMountListNotifier> groupMountsProvider{
    "groupMountsProvider", [](core::Container&, const std::string& groupId) {
      return core::makeHolder<GroupMountListNotifier>(groupId);
    }};

void startGroupMountsLoad(core::Container& container, const std::string& groupId) {
  container.get(groupMountsProvider, groupId)->startLoad();
}

// The order of the checks decides which message the user sees when several fields are wrong.
// Fields other than the name are only tested for being empty. The name limit counts UTF-16 units,
// so an emoji outside the basic plane takes two: ten of them fit in 20, eleven make 22 and are
// refused.
std::optional<std::string> mountFieldsProblem(const MountFields& fields) {
  if (fields.mountName.empty()) return "请填写挂载名称";
  if (fields.webdavUserName.empty()) return "请填写WebDAV用户名";
  if (fields.webdavPassword.empty()) return "请填写WebDAV密码";
  if (fields.webdavRootPath.empty()) return "请填写WebDAV根路径";
  if (fields.webdavUrl.empty()) return "请填写WebDAV地址";
  if (core::utf16Length(fields.mountName) > kMountNameLimit) return "挂载名称过长";
  return std::nullopt;
}

bool canManageMounts(const std::string& masterId) {
  // The empty test comes first because an unset masterId would otherwise equal an empty user id
  // and grant management.
  return !masterId.empty() && masterId == core::currentUser.userid();
}

bool mayUseMounts(bool isBetaTester) {
  return core::currentUser.isvip() == kMemberFlag || isBetaTester;
}

}  // namespace files
