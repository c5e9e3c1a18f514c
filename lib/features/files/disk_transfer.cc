/*
 * Moves files between the local machine and a group's cloud disk. An upload is checked against the
 * size limits, keyed by its content, stored unless the service knows that key, and then registered
 * in the folder, whose list is reloaded. A download asks the user, writes to a temporary file
 * under a cancel token held by the download controller, and is renamed and opened once complete.
 * Both remember the session generation at the start and compare it after suspensions, so work that
 * outlives its session no longer touches the page's state or shows toasts.
 */
#include "features/files/disk_transfer.h"

#include <glib/gstdio.h>

#include <memory>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/async/cancel_token.h"
#include "core/config/media_urls.h"
#include "core/files/unique_fd.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/files/chat_download.h"
#include "features/files/download_controller.h"
#include "features/files/download_names.h"
#include "features/files/file_storage.h"
#include "features/files/upload_key.h"
#include "features/files/upload_limits.h"
#include "features/files/upload_service.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/format/ids.h"

namespace files {

namespace {

constexpr int kDiskAnswerOk = 1;
constexpr const char* kDiskDownloadIcon = "folder-download-symbolic";

bool isWebAddress(const std::string& url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

bool answeredOk(const nlohmann::json& answer) {
  return answer.is_object() && answer.contains("code") && answer["code"].is_number_integer() &&
         answer["code"].get<std::int64_t>() == kDiskAnswerOk;
}

// Reads the size from the file system when the upload starts; a file that cannot be examined
// counts as 0 bytes.
std::int64_t sizeOnDisk(const PickedFile& file) {
  GStatBuf st;
  if (g_stat(file.path.c_str(), &st) != 0) return 0;
  return static_cast<std::int64_t>(st.st_size);
}

void uploadFailed() { app::showToast(kDiskUploadFailed, kDiskToastDuration); }

// The known content's etag and key, none unless the service holds it.
std::optional<std::pair<std::string, std::string>> knownContent(const std::string& answer) {
  const nlohmann::json parsed = core::parseJson(answer);
  if (!answeredOk(parsed) || !parsed.contains("data") || !parsed["data"].is_object()) {
    return std::nullopt;
  }
  const std::string etag = diskItemText(parsed["data"], "fileEtag");
  const std::string key = diskItemText(parsed["data"], "qiniuKey");
  // Registration carries both values, so half an answer is treated as unknown content and the file
  // is stored normally.
  if (etag.empty() || key.empty()) return std::nullopt;
  return std::make_pair(etag, key);
}

}  // namespace

// Changes a copy and publishes it whole through setState. The first report of an upload id appends
// an entry, later ones only move its progress, so the lines keep their order.
void DiskUploadsNotifier::report(const std::string& uploadId, const std::string& name,
                                 double progress) {
  std::vector<DiskUploadEntry> next = state();
  for (auto& entry : next) {
    if (entry.uploadId == uploadId) {
      entry.progress = progress;
      setState(std::move(next));
      return;
    }
  }
  next.push_back({uploadId, name, progress});
  setState(std::move(next));
}

void DiskUploadsNotifier::finish(const std::string& uploadId) {
  std::vector<DiskUploadEntry> next = state();
  // An upload that never reported progress has no entry; returning here avoids publishing an
  // unchanged list.
  if (std::erase_if(next, [&](const DiskUploadEntry& e) { return e.uploadId == uploadId; }) == 0) {
    return;
  }
  setState(std::move(next));
}

const core::FamilyProvider<DiskUploadsNotifier> diskUploadsProvider{
    "diskUploadsProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<DiskUploadsNotifier>(); }};

// The per-file limit is tested first, so a file that breaks both gets the message with its name.
// Both comparisons are strict: with 512 MB in total and 500 MB used, a 12 MB file just fits and a
// 13 MB one is refused.
std::optional<std::string> diskSizeRefusal(const std::string& name, std::int64_t size,
                                           std::int64_t used, const DiskLimits& limits) {
  if (size > limits.fileMb * kBytesPerMegabyte) {
    return "文件" + name + "大小超过限制，请选择小于" + std::to_string(limits.fileMb) + "M文件";
  }
  if (size + used > limits.totalMb * kBytesPerMegabyte) return std::string(kDiskTotalExceeded);
  return std::nullopt;
}

void onDiskUploadProgress(core::Container& container, const DiskFolder& folder,
                          const std::string& uploadId, const std::string& name, double progress) {
  if (folder.chatId.empty() || uploadId.empty()) return;
  // The same key as the folder's list, which lets a page find the uploads of the folder it shows.
  const std::string key = diskListKey(folder.chatId, folder.folderId);
  container.get(diskUploadsProvider, key)->report(uploadId, name, progress);
  // The list stays as shown: a registration that fails must not leave the folder empty.
  if (progress == 1) startDiskFileListLoad(container, folder);
}

void onDiskUploadRegistered(core::Container& container, const DiskFolder& folder,
                            const std::string& answer) {
  if (answeredOk(core::parseJson(answer))) {
    app::showToast(kDiskUploaded, kDiskToastDuration);
    startDiskFileListLoad(container, folder);
    return;
  }
  uploadFailed();
}

core::Task<void> registerUploadedDiskFile(core::Container& container, DiskUpload upload) {
  const std::int64_t generation = core::sessionGeneration;
  // Built before `upload` is moved into the request, because the answer's handler still needs the
  // folder for its reload.
  const DiskFolder folder{upload.chatId, upload.chatType, upload.folderId};
  std::string answer;
  try {
    auto request = registerDiskUpload(std::move(upload));
    answer = co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());
    // The failure is logged in any case, but the toast belongs to the session that started the
    // upload.
    if (core::isSessionCurrent(generation)) uploadFailed();
    co_return;
  }
  if (!core::isSessionCurrent(generation)) co_return;
  onDiskUploadRegistered(container, folder, answer);
}

// Takes its arguments by value, since they are read after suspensions. `usedBytes` is the running
// total for this batch: it starts from the caller's figure and grows with each stored file.
core::Task<void> uploadToDisk(core::Container& container, std::vector<PickedFile> picked,
                              DiskFolder folder, DiskLimits limits, std::int64_t usedBytes) {
  const std::int64_t generation = core::sessionGeneration;
  for (const PickedFile& file : picked) {
    if (file.path.empty()) continue;
    const std::int64_t size = sizeOnDisk(file);
    // Checked before hashing or sending anything, so a refused file costs no network traffic.
    if (auto refusal = diskSizeRefusal(file.name, size, usedBytes, limits)) {
      app::showToast(*refusal);
      co_return;
    }
    const std::string uploadId = ui::compactUuid();
    auto keying = uploadKeyOrEmpty(file.path);
    const std::string fileMd5 = co_await std::move(keying);
    if (!core::isSessionCurrent(generation)) co_return;
    // An empty key means the file could not be keyed. Without it there is neither an existence
    // check nor an object name, so the batch ends.
    if (fileMd5.empty()) {
      app::showToast(kFileUploadFailed);
      co_return;
    }
    DiskUpload upload{.chatId = folder.chatId,
                      .chatType = folder.chatType,
                      .fileSize = size,
                      .fileName = file.name,
                      .fileMd5 = fileMd5,
                      .folderId = folder.folderId};
    std::string existing;
    try {
      // Asks by content key and not by name, so a renamed copy of known content is still
      // recognised.
      auto check = checkDiskFileExists(fileMd5);
      existing = co_await std::move(check);
    } catch (...) {
      core::logApiError(std::current_exception());
      if (core::isSessionCurrent(generation)) uploadFailed();
      co_return;
    }
    if (!core::isSessionCurrent(generation)) co_return;
    if (auto known = knownContent(existing)) {
      upload.fileEtag = known->first;
      upload.qiniuKey = known->second;
      co_await registerUploadedDiskFile(container, std::move(upload));
      co_return;
    }

    const std::string listKey = diskListKey(folder.chatId, folder.folderId);
    PutResult stored;
    try {
      auto put = UploadService::uploadDiskFile(
          file.path, kDiskObjectPrefix + fileMd5,
          [&container, folder, uploadId, name = file.name, generation](double fraction) {
            // Without this test, late progress would create a holder entry for a folder of the
            // previous session.
            if (core::isSessionCurrent(generation)) {
              onDiskUploadProgress(container, folder, uploadId, name, fraction);
            }
          });
      stored = co_await std::move(put);
    } catch (const std::exception& error) {
      core::appLog(std::string("[files] 云盘上传失败: ") + error.what());
      if (core::isSessionCurrent(generation)) {
        // Removes the progress line, which would otherwise stay at its last fraction.
        container.get(diskUploadsProvider, listKey)->finish(uploadId);
        uploadFailed();
      }
      co_return;
    }
    if (!core::isSessionCurrent(generation)) co_return;
    // The bytes are stored, so the line goes now; the outcome of the registration is told by its
    // own toast.
    container.get(diskUploadsProvider, listKey)->finish(uploadId);
    upload.fileEtag = stored.hash;
    upload.qiniuKey = stored.key;
    // Detached, so the next file does not wait for this registration. Its answer reloads the list
    // on its own.
    registerUploadedDiskFile(container, std::move(upload)).detach();
    // Counts the file for the next check. With 512 MB in total and 500 MB used, two 8 MB files
    // give 508, which passes, and then 516, which is refused.
    usedBytes += size;
    auto usage = container.get(diskUsageProvider, folder.chatId);
    // Raises the displayed usage by the same amount without asking the service again.
    usage->add(size);
  }
}

// Two signs are needed: the token is held from the start, before any progress arrives or when the
// total size is unknown, and a progress entry can remain for a while after a cancel took the
// token.
bool isDiskDownloadRunning(core::Container& container, std::int64_t itemId) {
  const DiskDownloadProgress& progress = container.get(diskDownloadProgressProvider)->get();
  if (auto it = progress.find(itemId); it != progress.end() && it->second != 0) return true;
  return container.get(downloadControllerProvider)->diskCancelToken(itemId).has_value();
}

void onDiskFileTap(core::Container& container, Gtk::Widget& context, const DiskItem& item) {
  const std::int64_t id = diskItemInt(item, "id");
  const std::string key = diskItemText(item, "qiniuKey");
  if (id == 0 || key.empty()) return;
  if (isDiskDownloadRunning(container, id)) {
    container.get(downloadControllerProvider)->cancelDiskDownload(id);
    return;
  }
  // Detached, as the tap cannot wait; the coroutine reports its own failures.
  downloadDiskFile(container, context, key, diskItemText(item, "name"), id).detach();
}

core::Task<void> downloadDiskFile(core::Container& container, Gtk::Widget& context,
                                  std::string qiniuKey, std::string name, std::int64_t id) {
  const std::int64_t generation = core::sessionGeneration;
  auto controller = container.get(downloadControllerProvider);
  // An address from the service is never opened as a local file.
  if (!isWebAddress(qiniuKey)) {
    core::appLog("[files] 云盘文件地址不是网址: " + std::to_string(id));
    co_return;
  }
  // A running chat download blocks a disk download, whereas other disk downloads do not.
  if (!container.get(chatDownloadProgressProvider)->get().empty() ||
      !controller->runningChatDownload().empty()) {
    app::showToast(kOtherDownloadRunning, kDiskToastDuration);
    co_return;
  }
  const std::string directory = resolveDownloadDirectory();
  // The folder object lives in the coroutine frame until the end, so the temporary file is
  // created, renamed and removed through the same directory.
  auto folder = std::make_shared<DownloadFolder>(directory);
  if (directory.empty() || !folder->valid()) {
    core::appLog("[files] 下载目录不可用: " + directory);
    app::showToast(kFileDownloadFailed, kDiskToastDuration);
    co_return;
  }
  const std::string target = safeDownloadName(name, "disk-" + std::to_string(id));
  // A file of that name already in the folder is opened at once, with no question and no request.
  if (folder->holdsFile(target)) {
    openWithSystemApp(folder->pathOf(target));
    co_return;
  }

  bool confirmed = false;
  // Executables get their own confirmation instead of the general question.
  if (isExeFileName(name)) {
    auto asked = confirmExeDownload(context);
    confirmed = co_await std::move(asked);
  } else {
    ui::ConfirmDialogOptions options;
    options.message = kDiskDownloadQuestion;
    options.cancelText = "取消";
    auto asked = ui::showConfirmDialog(context, kDiskDownloadIcon, "提示", "确定", options);
    // A dialog closed without an answer yields none, which counts as a refusal.
    confirmed = (co_await std::move(asked)).value_or(false);
  }
  // The dialog may stay open for long, so session and controller are checked again before anything
  // is created on disk.
  if (!confirmed || !core::isSessionCurrent(generation) || controller->disposed()) co_return;
  if (controller->diskCancelToken(id)) co_return;  // started meanwhile from another tap

  std::string temporary;
  const int fd = folder->createTemporary(target, temporary);
  if (fd < 0) {
    core::appLog("[files] 无法创建下载文件: " + folder->pathOf(target));
    app::showToast(kFileDownloadFailed, kDiskToastDuration);
    co_return;
  }
  // Owns the descriptor from here on, so every exit below closes it.
  core::UniqueFd output(fd);
  core::CancelToken token;
  // Nothing suspends between the token check above and this line, so of two confirmed taps on one
  // item only the first gets through.
  controller->setDiskCancelToken(id, token);

  std::exception_ptr failure;
  try {
    // Weak, so that a running transfer's callback does not keep the controller alive. An unknown
    // total is passed as -1, which the controller ignores.
    std::weak_ptr<DownloadController> weak = controller;
    auto progress = [weak, id](core::MediaProgress p) {
      if (auto c = weak.lock()) c->trackDiskDownloadProgress(id, p.received, p.total.value_or(-1));
    };
    auto download = controller->http().downloadToFile(qiniuKey, core::refererHeaders(),
                                                      output.get(), token, std::move(progress));
    co_await std::move(download);
  } catch (...) {
    // Kept instead of handled here, so that a failed transfer and a failed rename share the
    // cleanup below.
    failure = std::current_exception();
  }
  // Worked out after the transfer, since the session may have ended or the controller been
  // disposed meanwhile.
  const bool current = core::isSessionCurrent(generation) && !controller->disposed();
  if (current) {
    // Only this download's token: a cancel already forgot it, a newer one keeps its own.
    if (auto held = controller->diskCancelToken(id); held && *held == token) {
      controller->forgetDiskCancelToken(id);
    }
  }
  if (!failure && current) {
    // The published name can differ from `target`, so the file is opened by the returned one. An
    // empty name means the rename failed.
    const std::string published = folder->publish(temporary, target);
    if (!published.empty()) {
      openWithSystemApp(folder->pathOf(published));
      // Clears the entry, or the row would still count as running and the next tap would cancel
      // instead of open.
      controller->removeDiskProgress(id);
      co_return;
    }
    failure = std::make_exception_ptr(std::runtime_error("rename failed"));
  }
  // Comes before the session check, so an abandoned download leaves no partial file behind.
  folder->remove(temporary);
  if (!current) co_return;
  bool cancelled = false;
  try {
    // `failure` is set whenever this is reached: a stale session returned above, and a current one
    // either failed, or failed to publish. Rethrowing sorts it by type, as rethrow_exception must
    // not get a null pointer.
    std::rethrow_exception(failure);
  } catch (const core::Cancelled&) {
    cancelled = true;
  } catch (const std::exception& error) {
    core::appLog(std::string("[files] 云盘文件下载失败: ") + error.what());
  } catch (...) {
  }
  // The progress entry is left alone here, since a cancel by tap has already scheduled its
  // removal.
  if (cancelled) {
    app::showToast(kDownloadCancelled, kDiskToastDuration);
    co_return;
  }
  // A failed download is forgotten, so the next tap downloads again.
  controller->removeDiskProgress(id);
  app::showToast(kFileDownloadFailed, kDiskToastDuration);
}

}  // namespace files
