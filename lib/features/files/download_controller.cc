#include "features/files/download_controller.h"

namespace files {

void DownloadController::trackDownloadProgress(const std::string& msgId, std::int64_t received,
                                               std::int64_t total) {
  if (disposed() || total <= 0) return;
  auto holder = container_.get(chatDownloadProgressProvider);
  ChatDownloadProgress next = holder->get();
  next[msgId] = static_cast<double>(received) / static_cast<double>(total) * 100;
  holder->set(std::move(next));
}

void DownloadController::trackDiskDownloadProgress(std::int64_t itemId, std::int64_t received,
                                                   std::int64_t total) {
  if (disposed() || total <= 0) return;
  auto holder = container_.get(diskDownloadProgressProvider);
  DiskDownloadProgress next = holder->get();
  next[itemId] = static_cast<double>(received) / static_cast<double>(total);
  holder->set(std::move(next));
}

void DownloadController::cancelDownload() {
  if (disposed()) return;
  if (auto token = std::exchange(chatToken_, std::nullopt)) token->cancel(kDownloadCancelled);
  chatClear_ = core::clock().schedule(kProgressClearDelay, [this] {
    container_.get(chatDownloadProgressProvider)->set(ChatDownloadProgress{});
  });
}

void DownloadController::cancelDiskDownload() {
  if (disposed()) return;
  if (auto token = std::exchange(diskToken_, std::nullopt)) token->cancel(kDownloadCancelled);
  diskClear_ = core::clock().schedule(kProgressClearDelay, [this] {
    container_.get(diskDownloadProgressProvider)->set(DiskDownloadProgress{});
  });
}

void DownloadController::removeChatProgress(const std::string& msgId) {
  if (disposed()) return;
  auto holder = container_.get(chatDownloadProgressProvider);
  ChatDownloadProgress next = holder->get();
  if (next.erase(msgId) == 0) return;
  holder->set(std::move(next));
}

void DownloadController::disposeImpl() {
  chatClear_.cancel();
  diskClear_.cancel();
}

}  // namespace files
