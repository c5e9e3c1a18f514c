// The stand-in's side of group WebDAV mounts: the four v1/mount-setting/ endpoints with the
// key exchange (encryptKey and encryptIv RSA-decrypted with the test private key, each
// password answered AES-128-CBC under them), scripted refusals, raw answers and HTTP
// failures; and a small WebDAV tree of its own (PROPFIND Depth 1 and GET with Basic
// authentication) that the demo's mounts name.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kMountListEndpoint[] = "v1/mount-setting/list";
inline constexpr char kMountCreateEndpoint[] = "v1/mount-setting/create";
inline constexpr char kMountEditEndpoint[] = "v1/mount-setting/edit";
inline constexpr char kMountDeleteEndpoint[] = "v1/mount-setting/delete";
inline constexpr char kDemoDavPrefix[] = "webdav/";
inline constexpr char kDemoDavUser[] = "demo";
inline constexpr char kDemoDavPassword[] = "lark-dav-1";

// The PEM files of the test key pair (the client's setting names the public one).
std::string mountTestPublicKeyFile();
std::string mountTestPrivateKeyFile();

struct StandinMount {
  std::int64_t id = 0;
  std::string groupId;
  std::string mountName;
  std::string webdavUrl;
  std::string webdavUserName;
  std::string webdavPassword;  // plain
  std::string webdavRootPath;
};

class MountStandin {
 public:
  explicit MountStandin(StandinService& service);

  void addMount(StandinMount mount);  // id 0: the next free id
  std::vector<StandinMount> mounts(const std::string& groupId) const;
  // The key and vector of the last list request, as the private key gives them.
  std::string lastKey() const;
  std::string lastIv() const;

  // While set, every mount endpoint answers {"code": code, "msg": msg}.
  void refuse(int code, std::string msg);
  // While set, the list answers this body as it is.
  void answerListRaw(std::string body);
  // While set, the list's passwords are cipher texts whose padding is wrong.
  void breakPadding();
  // While set, every mount endpoint answers 500.
  void failHttp();
  void clearFailures();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// RSA-decrypts a Base64 text with the test private key; "" when it does not decrypt.
std::string decryptWithMountTestKey(const std::string& base64);
// Base64 of AES-128-CBC/PKCS7 of `plain`.
std::string aesCbcBase64(const std::string& plain, const std::string& key, const std::string& iv);

// A WebDAV tree in memory under a path prefix of the service: PROPFIND (Depth 1, hrefs
// percent-encoded, "D:" prefix or another) and GET, each behind Basic authentication.
class DavTreeStandin {
 public:
  DavTreeStandin(StandinService& service, std::string prefix, std::string user,
                 std::string password);

  // Paths from the tree's root, "/a/b"; parent folders are made as needed.
  void addFolder(const std::string& path);
  void addFile(const std::string& path, std::string content);
  // GET of `path` answers 302 to `location` (an address or a path of the service).
  void addRedirect(const std::string& path, std::string location);
  // Without entity tags the listing carries no getetag.
  void setEtags(bool on);
  // The namespace prefix of the listing's elements ("D" unless set).
  void setPrefix(std::string prefix);
  // While set, requests are answered only after this long (a silent server).
  void setDelay(std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo WebDAV tree under kDemoDavPrefix: /团队资料 (folders 设计稿 and #recycle, files
// report.pdf, #note.txt, 会议纪要.txt) and /公开 (安装说明.txt).
void serveDemoWebdav(StandinService& service);

}  // namespace standin
