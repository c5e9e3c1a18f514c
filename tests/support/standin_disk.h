// The stand-in's group cloud disk: the /v1/disk/ endpoints (list by sort, usage, create,
// rename, remove, existence by fileMd5, register), the disk upload token and the owner's
// membership check, over a tree of folders and files per chat kept in memory.
//
//   standin::DiskStandin disk(service, store, service.baseUrl() + "cdn/file/");
//   std::int64_t folder = disk.addFolder("g-1", 0, "文档", "u-1", "小明");
//   disk.addFile("g-1", folder, "a.pdf", 1024, "disk/abc.pdf", "u-2", "小红");
//
// The list answers every file's qiniuKey as a full address: a bare stored key gets the file
// base put in front. A registered upload names the key the client put, so its content is
// whatever the object store (served by the CDN under that base) holds. The service's
// handlers keep the disk's state, so a disk set up and let go stays served.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;
class StandinObjectStore;

inline constexpr char kDiskListEndpoint[] = "v1/disk/file-list";
inline constexpr char kDiskUsageEndpoint[] = "v1/disk/file-size";
inline constexpr char kDiskCreateEndpoint[] = "v1/disk/create-folder";
inline constexpr char kDiskRenameEndpoint[] = "v1/disk/rename";
inline constexpr char kDiskRemoveEndpoint[] = "v1/disk/remove";
inline constexpr char kDiskExistEndpoint[] = "v1/disk/file-exist-check";
inline constexpr char kDiskRegisterEndpoint[] = "v1/disk/upload-file";
inline constexpr char kDiskTokenEndpoint[] = "v1/misc/qiniu-token-group-disk";
inline constexpr char kOwnerVipEndpoint[] = "v1/group/check-master-is-vip";

class DiskStandin {
 public:
  // `store` may be null: the token endpoint then answers a fixed text.
  DiskStandin(StandinService& service, StandinObjectStore* store, std::string fileBase);

  // The acting user of create and register (uploadBy, uploadByName).
  void setUser(std::string id, std::string name);
  std::int64_t addFolder(const std::string& chatId, std::int64_t parent, const std::string& name,
                         const std::string& by, const std::string& byName);
  std::int64_t addFile(const std::string& chatId, std::int64_t parent, const std::string& name,
                       std::int64_t size, const std::string& qiniuKey, const std::string& by,
                       const std::string& byName);
  // Content the service already holds under this fileMd5.
  void knowContent(const std::string& fileMd5, std::string etag, std::string qiniuKey);
  void setOwnerVip(const std::string& groupId, int isVip);
  // Items of a folder as the list answers them (sorted by name).
  std::vector<nlohmann::json> items(const std::string& chatId, std::int64_t folder) const;
  std::int64_t usage(const std::string& chatId) const;

  // While set, the endpoint answers {"code": code, "msg": msg}.
  void refuse(const std::string& endpoint, int code, std::string msg);
  // While set, the endpoint answers 500.
  void failHttp(const std::string& endpoint);
  void clearFailures();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
