// DownloadController: the shared bookkeeping of chat-file and cloud-disk downloads.
//
//   auto controller = container.get(files::downloadControllerProvider);
//   controller->setChatCancelToken(token);               // the chat download starting now
//   http.download(url, ..., [=](MediaProgress p) {
//     controller->trackDownloadProgress(msgId, p.received, p.total.value_or(-1));
//   });
//   controller->cancelDownload();                        // the bubble's cancel
//
// Chat and disk downloads keep separate cancel tokens: a running disk download does not
// block a chat download, so one shared "last started" token would let the disk page's
// cancel stop the chat download started after it. Several disk downloads may run at once,
// so each keeps its own token under its item id, and a cancel stops only that one.
// Main loop only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/imagecache/media_http.h"
#include "core/state/container.h"
#include "core/state/provider.h"

namespace files {

// Message id -> per cent received (0..100).
using ChatDownloadProgress = std::map<std::string, double>;
// Cloud-disk item id -> fraction received (0..1).
using DiskDownloadProgress = std::map<std::int64_t, double>;

inline const auto chatDownloadProgressProvider =
    core::stateProvider("chatDownloadProgressProvider", ChatDownloadProgress{});
inline const auto diskDownloadProgressProvider =
    core::stateProvider("diskDownloadProgressProvider", DiskDownloadProgress{});

inline constexpr const char* kDownloadCancelled = "取消下载";
inline constexpr auto kProgressClearDelay = std::chrono::milliseconds(10);

class DownloadController : public core::HolderBase {
 public:
  explicit DownloadController(core::Container& container) : container_(container) {}
  ~DownloadController() override { dispose(); }

  void setChatCancelToken(core::CancelToken token) { chatToken_ = std::move(token); }
  void setDiskCancelToken(std::int64_t itemId, core::CancelToken token) {
    diskTokens_.insert_or_assign(itemId, std::move(token));
  }
  void forgetDiskCancelToken(std::int64_t itemId) { diskTokens_.erase(itemId); }
  const std::optional<core::CancelToken>& chatCancelToken() const { return chatToken_; }
  std::optional<core::CancelToken> diskCancelToken(std::int64_t itemId) const;
  // Every running disk download stopped (the session ends).
  void cancelAllDiskDownloads();

  // The chat download running now (its message id), "" when none: the one-at-a-time rule
  // holds also for a file whose size the server does not announce (no progress entry).
  void setRunningChatDownload(std::string msgId) { runningChat_ = std::move(msgId); }
  const std::string& runningChatDownload() const { return runningChat_; }

  // Progress callbacks; a total that is unknown (-1) or not positive changes nothing.
  void trackDownloadProgress(const std::string& msgId, std::int64_t received, std::int64_t total);
  void trackDiskDownloadProgress(std::int64_t itemId, std::int64_t received, std::int64_t total);

  // Cancels the chat download's token with "取消下载", forgets it, and 10 ms later empties
  // the whole chat progress map.
  void cancelDownload();
  // Cancels that item's disk download, forgets its token, and 10 ms later removes that
  // item's entry only.
  void cancelDiskDownload(std::int64_t itemId);

  // Removes one message's (item's) entry, a finished or failed download, and publishes.
  void removeChatProgress(const std::string& msgId);
  void removeDiskProgress(std::int64_t itemId);

  // The CDN client of downloads: no session token travels with it.
  core::MediaHttp& http() { return http_; }

 protected:
  void disposeImpl() override;

 private:
  core::Container& container_;
  std::optional<core::CancelToken> chatToken_;
  std::map<std::int64_t, core::CancelToken> diskTokens_;
  std::string runningChat_;
  core::MediaHttp http_;
  core::TimerHandle chatClear_;
  std::map<std::int64_t, core::TimerHandle> diskClears_;
};

inline const core::Provider<DownloadController> downloadControllerProvider{
    "downloadControllerProvider",
    [](core::Container& c) { return core::makeHolder<DownloadController>(c); }};

}  // namespace files
