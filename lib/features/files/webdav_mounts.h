// A group's WebDAV mounts: the four mount requests, the per-request key exchange that
// brings the stored passwords back, the per-group list holder and the rules of the panel
// and the editor.
//
//   files::startGroupMountsLoad(container, groupId);   // not waited for
//   auto mounts = container.get(files::groupMountsProvider, groupId)->state();
//
// The service never sends a stored password in the clear: every list request carries a
// fresh 16-digit AES key and vector, each RSA-encrypted under the service's public key, and
// the answer's passwords are AES-128-CBC under them. Key, vector and passwords are never
// logged or written to disk. Main loop only.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace files {

// One mount exactly as the list answers it (after the load, webdavPassword is plain).
using MountSetting = nlohmann::json;

inline constexpr const char* kMountListPath = "/v1/mount-setting/list";
inline constexpr const char* kMountCreatePath = "/v1/mount-setting/create";
inline constexpr const char* kMountEditPath = "/v1/mount-setting/edit";
inline constexpr const char* kMountDeletePath = "/v1/mount-setting/delete";
inline constexpr const char* kAppPublicKeyAsset = "key/apps_public.pem";
inline constexpr std::size_t kMountKeyDigits = 16;
inline constexpr std::size_t kMountNameLimit = 20;  // UTF-16 code units

// A new text of 16 decimal digits, each uniform over 0..9 (OpenSSL's generator); throws
// std::runtime_error when the generator fails.
std::string randomDigitString();

// The PEM text of the service's public key: the file the setting mountPublicKeyFile names,
// else the bundled asset; read once per path. Throws std::runtime_error when unreadable.
std::string loadAppPublicKey();

// RSAES-PKCS1-v1_5 of `plain` under the PEM key (SubjectPublicKeyInfo or PKCS#1), as
// standard Base64. Throws std::runtime_error for a key that does not parse.
std::string encryptForService(const std::string& pem, const std::string& plain);

// A list answer's password: Base64, AES-128-CBC under key and vector, PKCS7; malformed UTF-8
// becomes U+FFFD. Throws std::runtime_error for bad Base64, length or padding.
std::string decryptMountPassword(const std::string& encoded, const std::string& key,
                                 const std::string& iv);

// The requests: POST on the chat API's JSON client; the answer body; a failure is raised.
core::Task<std::string> listMountSettings(std::string groupId, std::string encryptKey,
                                          std::string encryptIv);
core::Task<std::string> createMountSetting(std::string groupId, std::string mountName,
                                           std::string webdavUrl, std::string webdavUserName,
                                           std::string webdavPassword, std::string webdavRootPath);
core::Task<std::string> editMountSetting(std::int64_t id, std::string mountName,
                                         std::string webdavUrl, std::string webdavUserName,
                                         std::string webdavPassword, std::string webdavRootPath);
core::Task<std::string> deleteMountSetting(std::int64_t id);

// The mounts of one group, empty until loaded.
class GroupMountListNotifier : public core::Notifier<std::vector<MountSetting>> {
 public:
  explicit GroupMountListNotifier(std::string groupId);
  const std::string& groupId() const { return groupId_; }

  // The exchange: code 1 publishes the list with plain passwords, another code an empty
  // list. A failed request, an answer that is not JSON, an unusable key or a password that
  // does not decrypt raise, and the previous list stays.
  core::Task<void> loadGroupMounts();
  // loadGroupMounts started and not waited for; a failure is logged (without secrets).
  void startLoad();

 private:
  std::string groupId_;
};

extern const core::FamilyProvider<GroupMountListNotifier> groupMountsProvider;

void startGroupMountsLoad(core::Container& container, const std::string& groupId);

// The fields of the create and edit dialog.
struct MountFields {
  std::string mountName;
  std::string webdavUrl;
  std::string webdavUserName;
  std::string webdavPassword;
  std::string webdavRootPath;
};

// The toast of the first failing check of the editor's save, in its order; none when the
// fields may be saved.
std::optional<std::string> mountFieldsProblem(const MountFields& fields);

// The panel's rules: the signed-in user owns the group (masterId); a paid member or a
// beta tester may use mounts.
bool canManageMounts(const std::string& masterId);
bool mayUseMounts(bool isBetaTester);

}  // namespace files
