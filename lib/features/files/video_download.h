// The video source rule and the video download of the viewer's "保存" and the message menu.
//
//   auto video = files::createVideoController(url);          // CDN: with the Referer
//   files::downloadVideo(container, url, "clip.mp4", msgId).detach();
#pragma once

#include <memory>
#include <string>

#include "core/async/task.h"

namespace core {
class Container;
class VideoController;
}  // namespace core

namespace files {

inline constexpr const char* kVideoDownloaded = "视频下载成功";
inline constexpr const char* kVideoDownloadFailed = "视频下载出现错误";

// An address starting with "http": the network source with the CDN Referer; anything else
// is a file path of this device (callers pass only paths of items this device made).
std::shared_ptr<core::VideoController> createVideoController(const std::string& source);

// The name of the address's file (fileNameOfAddress: no query, percent-decoded).
std::string videoFileNameOf(const std::string& url);

// A non-web address is opened with the desktop's application. Otherwise, while another
// download runs, "其他文件下载中，请稍后"; else the video goes into the download folder under
// the first free name, its progress under `msgId` (when given) in the chat download map,
// then "视频下载成功", or "视频下载出现错误" on failure (2 s each).
core::Task<void> downloadVideo(core::Container& container, std::string url, std::string fileName,
                               std::string msgId);

}  // namespace files
