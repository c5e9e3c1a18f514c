/*
 * Keeps the progress and cancel tokens of running downloads. Progress is published by copying the
 * provider's map, changing one entry and setting it back. Cancelling takes the token out before
 * triggering it and clears the progress after a delay. Those timers capture the controller, so
 * disposal cancels them.
 */
#include "features/files/download_controller.h"

namespace files {

void DownloadController::trackDownloadProgress(const std::string& msgId, std::int64_t received,
                                               std::int64_t total) {
  if (disposed() || total <= 0) return;
  auto holder = container_.get(chatDownloadProgressProvider);
  ChatDownloadProgress next = holder->get();
  // A percentage: 30 of 120 bytes gives 25.
  next[msgId] = static_cast<double>(received) / static_cast<double>(total) * 100;
  holder->set(std::move(next));
}

void DownloadController::trackDiskDownloadProgress(std::int64_t itemId, std::int64_t received,
                                                   std::int64_t total) {
  if (disposed() || total <= 0) return;
  auto holder = container_.get(diskDownloadProgressProvider);
  DiskDownloadProgress next = holder->get();
  // A fraction, unlike the chat's percentage: 30 of 120 bytes gives 0.25.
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

// Returns a copy, so the caller's token stays usable after the map entry is gone.
std::optional<core::CancelToken> DownloadController::diskCancelToken(std::int64_t itemId) const {
  const auto found = diskTokens_.find(itemId);
  if (found == diskTokens_.end()) return std::nullopt;
  return found->second;
}

void DownloadController::cancelAllDiskDownloads() {
  // The map is emptied first, so the loop walks a detached copy that no code run by a cancel can
  // change.
  for (auto& [id, token] : std::exchange(diskTokens_, {})) token.cancel(kDownloadCancelled);
}

void DownloadController::cancelDiskDownload(std::int64_t itemId) {
  if (disposed()) return;
  if (auto found = diskTokens_.find(itemId); found != diskTokens_.end()) {
    // Copied because the erase destroys the stored token. Erasing first lets the download see that
    // its token was already forgotten.
    core::CancelToken token = found->second;
    diskTokens_.erase(found);
    token.cancel(kDownloadCancelled);
  }
  diskClears_[itemId] = core::clock().schedule(kProgressClearDelay, [this, itemId] {
    removeDiskProgress(itemId);
    diskClears_.erase(itemId);
  });
}

void DownloadController::removeDiskProgress(std::int64_t itemId) {
  if (disposed()) return;
  auto holder = container_.get(diskDownloadProgressProvider);
  DiskDownloadProgress next = holder->get();
  // Without an entry nothing is published, so listeners are not woken for an unchanged map.
  if (next.erase(itemId) == 0) return;
  holder->set(std::move(next));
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
  for (auto& [id, timer] : diskClears_) timer.cancel();
  diskClears_.clear();
}

}  // namespace files
