// Saving the picture of the single-image viewer into the download folder.
//
//   bool saved = co_await files::saveViewedImage(url, false);   // "保存成功，..." shown
//
// The file is named by a fresh compact UUID and the extension that the MIME lookup gives for
// the address and the bytes together, so PNG bytes behind a ".jpg" address are saved as
// ".png". Main loop only.
#pragma once

#include <chrono>
#include <string>

#include "core/async/task.h"

namespace files {

inline constexpr const char* kImageSaved = "保存成功，文件保存在下载目录";
inline constexpr const char* kSaveImageTitle = "保存图片";
inline constexpr const char* kImageSaveFailed = "文件错误";
inline constexpr auto kImageSaveToastDuration = std::chrono::seconds(2);

// The subtype of the MIME type found for the source and its first bytes; "png" when none.
std::string detectSaveFileType(const std::string& source, const std::string& firstBytes);

// A web source is fetched with the CDN Referer (an answer other than 200 saves nothing); a
// local one, only with `localFile` (a file of this device), is copied. Shows the success
// toast and gives true once the file is in place; a failure shows no toast.
core::Task<bool> saveViewedImage(std::string source, bool localFile);

// 保存图片 of a message's menu: as saveViewedImage, but a body that is a page or document
// (an error page answered 200) is not saved either, and a failure says "文件错误"; both toasts stay 2 s. A non-web source
// without `localFile` does nothing at all.
core::Task<bool> saveMessageImage(std::string source, bool localFile);

}  // namespace files
