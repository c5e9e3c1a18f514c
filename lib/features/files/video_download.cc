#include "features/files/video_download.h"

#include "app/toast/toast.h"
#include "core/async/clock.h"
#include "core/channels/video_player.h"
#include "core/config/media_urls.h"
#include "core/files/unique_fd.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "features/files/chat_download.h"
#include "features/files/download_controller.h"
#include "features/files/download_names.h"
#include "features/files/file_storage.h"

namespace files {

namespace {
constexpr auto kVideoToastDuration = std::chrono::seconds(2);
// One frame: the bar is not redrawn more often, so later reports wait for the next one.
constexpr auto kVideoProgressInterval = std::chrono::milliseconds(16);
bool videoIsWeb(const std::string& s) { return s.rfind("http", 0) == 0; }

// The download's progress, published at most once per frame with the latest report.
struct VideoProgressPublisher {
  std::weak_ptr<DownloadController> controller;
  std::string msgId;
  core::MediaProgress latest;
  core::TimerHandle timer;

  void report(const core::MediaProgress& p) {
    latest = p;
    if (timer.pending()) return;
    timer = core::clock().schedule(kVideoProgressInterval, [this] {
      if (auto c = controller.lock())
        c->trackDownloadProgress(msgId, latest.received, latest.total.value_or(-1));
    });
  }
};
}  // namespace

std::shared_ptr<core::VideoController> createVideoController(const std::string& source) {
  if (!videoIsWeb(source)) return std::make_shared<core::VideoController>(source);
  std::map<std::string, std::string> headers;
  for (const auto& [name, value] : core::refererHeaders()) headers[name] = value;
  return std::make_shared<core::VideoController>(source, std::move(headers));
}

std::string videoFileNameOf(const std::string& url) { return fileNameOfAddress(url); }

core::Task<void> downloadVideo(core::Container& container, std::string url, std::string fileName,
                               std::string msgId) {
  if (!videoIsWeb(url)) {
    openWithSystemApp(url);
    co_return;
  }
  const std::int64_t generation = core::sessionGeneration;
  auto controller = container.get(downloadControllerProvider);
  if (!container.get(chatDownloadProgressProvider)->get().empty() ||
      !controller->runningChatDownload().empty()) {
    app::showToast(kOtherDownloadRunning, kVideoToastDuration);
    co_return;
  }
  auto folder = std::make_shared<DownloadFolder>(resolveDownloadDirectory());
  std::string target =
      folder->valid() ? folder->freeName(safeDownloadName(fileName, "video.mp4")) : "";
  std::string temporary;
  const int fd = target.empty() ? -1 : folder->createTemporary(target, temporary);
  if (fd < 0) {
    app::showToast(kVideoDownloadFailed, kVideoToastDuration);
    co_return;
  }
  core::UniqueFd output(fd);
  const std::string key = msgId.empty() ? "video:" + url : msgId;
  controller->setRunningChatDownload(key);
  core::CancelToken token;
  controller->setChatCancelToken(token);
  std::exception_ptr failure;
  auto publisher = std::make_shared<VideoProgressPublisher>();
  publisher->controller = controller;
  publisher->msgId = msgId;
  try {
    std::function<void(core::MediaProgress)> progress;
    if (!msgId.empty()) progress = [publisher](core::MediaProgress p) { publisher->report(p); };
    // Only a 200 is the video: another status would store an error page under its name.
    auto download = controller->http().downloadToFile(url, core::refererHeaders(), output.get(),
                                                      token, std::move(progress), 0, true);
    co_await std::move(download);
  } catch (...) {
    failure = std::current_exception();
  }
  publisher->timer.cancel();
  if (!core::isSessionCurrent(generation) || controller->disposed()) {
    folder->remove(temporary);
    co_return;
  }
  if (controller->runningChatDownload() == key) controller->setRunningChatDownload("");
  if (!msgId.empty()) controller->removeChatProgress(msgId);
  if (!failure && !folder->publish(temporary, target).empty()) {
    app::showToast(kVideoDownloaded, kVideoToastDuration);
    co_return;
  }
  folder->remove(temporary);
  core::appLog("[files] 视频下载失败: " + url);
  app::showToast(kVideoDownloadFailed, kVideoToastDuration);
}

}  // namespace files
