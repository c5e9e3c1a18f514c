// Uploads into and downloads from a group's cloud disk.
//
//   files::uploadToDisk(container, picked, folder, limits, usedBytes).detach();
//   files::onDiskFileTap(container, row, item);   // cancels the item's download, else starts it
//
// Uploads skip content the service already holds (asked by the upload key: digest and
// extension) and otherwise go to the object store under "disk/" + key before they are
// registered in the folder. Downloads land in the download folder under the item's name
// reduced to one path component, through a hidden temporary file that is renamed only when
// complete; several may run at once, each cancelled by a tap on its own row. Main loop only.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/files/disk_api.h"
#include "features/files/disk_state.h"
#include "features/files/file_pickers.h"

namespace Gtk {
class Widget;
}

namespace files {

inline constexpr const char* kDiskTotalExceeded = "云盘大小超过限制";
inline constexpr const char* kDiskUploaded = "上传成功";
inline constexpr const char* kDiskUploadFailed = "上传失败";
inline constexpr const char* kDiskDownloadQuestion = "是否下载此文件?";
inline constexpr const char* kDiskObjectPrefix = "disk/";
inline constexpr auto kDiskToastDuration = std::chrono::seconds(2);

// The uploads running into one folder (keyed like its list), for the page's progress line.
struct DiskUploadEntry {
  std::string uploadId;
  std::string name;
  double progress = 0;
  bool operator==(const DiskUploadEntry&) const = default;
};

class DiskUploadsNotifier : public core::Notifier<std::vector<DiskUploadEntry>> {
 public:
  DiskUploadsNotifier() : Notifier({}, "云盘上传销毁") {}
  void report(const std::string& uploadId, const std::string& name, double progress);
  void finish(const std::string& uploadId);
};

extern const core::FamilyProvider<DiskUploadsNotifier> diskUploadsProvider;

// The refusal of a file of `size` bytes with `used` bytes taken, none when it fits.
std::optional<std::string> diskSizeRefusal(const std::string& name, std::int64_t size,
                                           std::int64_t used, const DiskLimits& limits);

// The whole upload of the picked files into `folder`, one after the other; the first
// refusal stops it. A failed existence check, token, put or registration shows "上传失败".
core::Task<void> uploadToDisk(core::Container& container, std::vector<PickedFile> picked,
                              DiskFolder folder, DiskLimits limits, std::int64_t usedBytes);

// The put's progress: ignored without a chat or upload id; at 1 the folder's list is
// loaded again (it keeps showing until the answer comes).
void onDiskUploadProgress(core::Container& container, const DiskFolder& folder,
                          const std::string& uploadId, const std::string& name, double progress);

// registerDiskUpload and its answer (onDiskUploadRegistered); a failed request is "上传失败".
core::Task<void> registerUploadedDiskFile(core::Container& container, DiskUpload upload);
void onDiskUploadRegistered(core::Container& container, const DiskFolder& folder,
                            const std::string& answer);

// The row's tap on a file: a running download of it is cancelled, else downloadDiskFile.
// Items without an http(s) qiniuKey or with id 0 do nothing.
void onDiskFileTap(core::Container& container, Gtk::Widget& context, const DiskItem& item);

// Whether a download of the item runs now (a progress entry above 0 or its token held).
bool isDiskDownloadRunning(core::Container& container, std::int64_t itemId);

// The download; `context` is used before the first suspension only.
core::Task<void> downloadDiskFile(core::Container& container, Gtk::Widget& context,
                                  std::string qiniuKey, std::string name, std::int64_t id);

}  // namespace files
