// Chat file downloads: a tapped file message opens when this device has it, otherwise it is
// downloaded into the download folder under a free name, recorded on the service and opened
// when complete. One chat-file download runs at a time; a tap on it cancels it.
//
//   files::onFileTap(container, bubble, files::fileTapOf(container, chatId, message));
//
// The bytes go to a hidden temporary file beside the target, renamed to the recorded name
// only once complete, so a failed or cancelled download never looks finished. Main loop only.
#pragma once

#include <string>

#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace files {

inline constexpr const char* kOtherDownloadRunning = "其他文件下载中，请稍后";
inline constexpr const char* kFileDownloadFailed = "文件下载出现错误";
inline constexpr const char* kExeWarningTitle = "安全风险提示";
inline constexpr const char* kExeWarningCancel = "取消下载";
inline constexpr const char* kExeWarningConfirm = "继续下载";
inline constexpr const char* kExeWarningText =
    "您即将下载Exe程序文件。\n\n为保障您的设备与账号安全，请仅从官方或可信渠道下载安装。\n\n"
    "来自不明来源的程序可能存在安全风险，包括但不限于：\n• 隐私泄露\n• 恶意扣费\n• 病毒木马\n"
    "• 系统破坏\n\n请谨慎下载！";

// The preference "fileStoragePath" when set (even empty), else the desktop's downloads
// folder, else ~/Downloads when it exists (a desktop without user-dirs names none), else "".
std::string resolveDownloadDirectory();

// POST v1/msg/file-download-record {msgId, downloadPath} with this device's Device-Id; the
// answer body, "" after a failure (logged).
core::Task<std::string> postFileDownloadRecord(std::string msgId, std::string downloadPath);

// What a file bubble hands the tap handler.
struct ChatFileTap {
  std::string fileUrl;
  std::string fileName;
  std::string msgId;
  std::string downloadPath;  // the message's download record, "" when none
  std::string chatId;
  // The size the message gives (0: none): a body that ends short of it was cut off, also
  // when it came chunked, whose cut libsoup takes for its end.
  std::int64_t fileSize = 0;
  // The item is this device's own (the local echo or pending item of a send from here),
  // whatever its send state: only then may its address be a path of this device.
  bool createdHere = false;
};

// The tap data of a file message of the chat's list.
ChatFileTap fileTapOf(core::Container& container, const std::string& chatId,
                      const core::MessageItem& message);

// Whether the file is downloading now: its progress strictly between 0 and 100, or it is
// the running download whose size is not known.
bool isDownloading(core::Container& container, const std::string& msgId);

// The file bubble's tap: cancels the file's running download, else downloadChatFile.
void onFileTap(core::Container& container, Gtk::Widget& context, ChatFileTap file);

// The whole flow; `context` (a widget in the window, for the dialog) is used before the
// first suspension only.
core::Task<void> downloadChatFile(core::Container& container, Gtk::Widget& context,
                                  ChatFileTap file);

// The security warning before an .exe download; true only after "继续下载".
core::Task<bool> confirmExeDownload(Gtk::Widget& context);

// True when the name, lower-cased, ends with ".exe".
bool isExeFileName(const std::string& name);

}  // namespace files
