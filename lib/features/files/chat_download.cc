/*
 * Turns a tap on a file message into one of three results: the running download is cancelled, a
 * local file is opened, or a new download starts. onFileTap picks cancelling or the long coroutine
 * downloadChatFile, which does the rest in numbered steps. The controller's running id and the
 * progress map mark a download as active, and the record in the message list lets a later tap find
 * the file. The session or the controller can end during a suspension, so the flow compares the
 * generation taken at its start and checks disposed() before it touches them again.
 */
#include "features/files/chat_download.h"

#include <glib.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/async/cancel_token.h"
#include "core/config/media_urls.h"
#include "core/files/unique_fd.h"
#include "core/log/log.h"
#include "core/models/message_item.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/files/download_controller.h"
#include "features/files/download_names.h"
#include "features/files/file_storage.h"
#include "ui/dialogs/app_dialog.h"
#include "ui/theme/theme_css.h"

namespace files {

namespace {

constexpr char kDownloadRecordPath[] = "v1/msg/file-download-record";
constexpr char kDownloadDeviceHeader[] = "Device-Id";
constexpr char kExeWarningIcon[] = "security-high-symbolic";
constexpr int kExeWarningMaxHeight = 360;
constexpr double kExeWarningLineHeight = 1.55;

bool startsWithHttp(const std::string& url) { return url.rfind("http", 0) == 0; }

void addExeWarningCss() {
  ui::addThemeCss("files-exe-warning", [](const ui::AppPalette&) {
    return ".exe-warning-text { font-size: 13.5px; color: @textSecondary; }\n";
  });
}

Gtk::Widget* exeWarningBody() {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class("exe-warning-text");
  // The text is placed inside markup, so special characters must be escaped. The escaped copy is
  // owned here and freed below.
  gchar* escaped = g_markup_escape_text(kExeWarningText, -1);
  // std::to_string gives "1.550000"; the first four characters leave "1.55".
  label->set_markup("<span line_height=\"" + std::to_string(kExeWarningLineHeight).substr(0, 4) +
                    "\">" + escaped + "</span>");
  g_free(escaped);
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // The dialog grows with the text up to the maximum height, and only beyond that does the text
  // scroll.
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(kExeWarningMaxHeight);
  scroller->add(*label);
  scroller->show_all();
  return scroller;
}

// The message's download record set to `path` ("" clears it) in the chat's list.
void setDownloadRecord(core::Container& container, const std::string& chatId,
                       const std::string& msgId, const std::string& path) {
  auto list = container.get(chat::messageListProvider, chatId);
  chat::MessageRef held = list->findMessage(msgId);
  // The message may have left the list while a download ran; then there is nothing to update.
  if (!held) return;
  // Edits a copy and hands it to replaceMessage, so the change goes through the list and not
  // behind its back.
  core::MessageItem copy = *held;
  if (path.empty()) {
    copy.downloadRecord.reset();
  } else {
    copy.downloadRecord = core::DownloadRecord{path};
  }
  list->replaceMessage(std::move(copy));
}

std::string describe(std::exception_ptr error) {
  try {
    // An exception_ptr can only be inspected by throwing it again.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

std::string resolveDownloadDirectory() {
  // A chosen but empty path is returned as well; downloadChatFile then reports the folder as
  // unavailable.
  if (std::optional<std::string> chosen = readFileStoragePath()) return *chosen;
  // Null when the desktop names no download folder. The string belongs to GLib and is copied into
  // the result.
  if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return downloads;
  const std::string fallback = std::string(g_get_home_dir()) + "/Downloads";
  if (g_file_test(fallback.c_str(), G_FILE_TEST_IS_DIR)) return fallback;
  return "";
}

core::Task<std::string> postFileDownloadRecord(std::string msgId, std::string downloadPath) {
  auto& client = core::ApiClient::instance().json();
  try {
    std::string deviceId = co_await core::getDeviceId();
    // This has its own try block, so a missing device id does not stop the record from being
    // posted below.
    client.setDefaultHeader(kDownloadDeviceHeader, deviceId);
  } catch (...) {
    core::logApiError(std::current_exception());  // recorded all the same
  }
  try {
    nlohmann::ordered_json body;
    body["msgId"] = msgId;
    body["downloadPath"] = downloadPath;
    std::string answer = co_await client.postJson(kDownloadRecordPath, std::move(body));
    co_return answer;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  // A failure ends here as an empty string, so a download goes on even when the service did not
  // take the record.
  co_return std::string();
}

ChatFileTap fileTapOf(core::Container& container, const std::string& chatId,
                      const core::MessageItem& message) {
  ChatFileTap tap;
  tap.fileUrl = message.content.fileurl();
  tap.fileName = message.content.filename();
  tap.msgId = message.msgId;
  if (message.downloadRecord) tap.downloadPath = message.downloadRecord->downloadPath;
  tap.chatId = chatId;
  tap.fileSize = message.content.filesize();
  tap.createdHere = container.get(chat::messageListProvider, chatId)->sentFromThisDevice(message.msgId);
  return tap;
}

bool isDownloading(core::Container& container, const std::string& msgId) {
  const ChatDownloadProgress& progress = container.get(chatDownloadProgressProvider)->get();
  // Both ends are excluded: an entry at 0 or 100 does not count as downloading by itself, and the
  // running id below decides.
  if (auto it = progress.find(msgId); it != progress.end() && it->second > 0 && it->second < 100) {
    return true;
  }
  // The running id is "" while nothing runs, so a message without an id would otherwise match an
  // idle controller.
  return !msgId.empty() && container.get(downloadControllerProvider)->runningChatDownload() == msgId;
}

bool isExeFileName(const std::string& name) {
  gchar* lower = g_utf8_strdown(name.c_str(), -1);
  const std::string text = lower ? lower : "";
  g_free(lower);
  // "Setup.EXE" is lower-cased and matches. The size test comes first because compare would throw
  // on a start position past the end of a shorter name.
  return text.size() >= 4 && text.compare(text.size() - 4, 4, ".exe") == 0;
}

void onFileTap(core::Container& container, Gtk::Widget& context, ChatFileTap file) {
  if (isDownloading(container, file.msgId)) {
    container.get(downloadControllerProvider)->cancelDownload();
    return;
  }
  // Nobody waits for the flow; it reports its results by toast, log and message list.
  downloadChatFile(container, context, std::move(file)).detach();
}

core::Task<bool> confirmExeDownload(Gtk::Widget& context) {
  addExeWarningCss();
  ui::ConfirmDialogOptions options;
  options.content = &exeWarningBody;
  options.variant = ui::AppDialogVariant::warning;
  options.danger = false;
  options.cancelText = kExeWarningCancel;
  auto shown = ui::showConfirmDialog(context, kExeWarningIcon, kExeWarningTitle,
                                     kExeWarningConfirm, std::move(options));
  std::optional<bool> answer = co_await std::move(shown);
  // A dialog that ends without an answer counts as a refusal.
  co_return answer.value_or(false);
}

core::Task<void> downloadChatFile(core::Container& container, Gtk::Widget& context,
                                  ChatFileTap file) {
  // Taken before the first suspension, so it stands for the session in which the tap was made.
  const std::int64_t generation = core::sessionGeneration;
  auto controller = container.get(downloadControllerProvider);
  // Both sources are needed: the running id is set before any bytes arrive, when the progress map
  // may still be empty.
  auto busy = [&] {
    return !container.get(chatDownloadProgressProvider)->get().empty() ||
           !controller->runningChatDownload().empty();
  };

  // 1. The message names a file of this device: only an item this device made may.
  if (!startsWithHttp(file.fileUrl)) {
    if (file.createdHere) {
      openWithSystemApp(file.fileUrl);
    } else {
      core::appLog("[files] 不打开消息中的本地路径: " + file.msgId);
    }
    co_return;
  }
  const std::string directory = resolveDownloadDirectory();
  // 2. Downloaded here before: the record names a file that is still in the download folder.
  if (!file.downloadPath.empty() && isFileInFolder(file.downloadPath, directory)) {
    openWithSystemApp(file.downloadPath);
    co_return;
  }
  // 3. One download at a time.
  if (busy()) {
    app::showToast(kOtherDownloadRunning);
    co_return;
  }
  // 4. Executables only after the warning.
  if (isExeFileName(file.fileName)) {
    auto asked = confirmExeDownload(context);
    const bool confirmed = co_await std::move(asked);
    // The dialog can stay open for long, so the session and controller are checked again before
    // the flow goes on.
    if (!confirmed || !core::isSessionCurrent(generation) || controller->disposed()) co_return;
    if (busy()) {  // another download started while the dialog was open
      app::showToast(kOtherDownloadRunning);
      co_return;
    }
  }
  // 5-7. A free name directly inside the download folder.
  auto folder = std::make_shared<DownloadFolder>(directory);
  if (directory.empty() || !folder->valid()) {
    core::appLog("[files] 下载目录不可用: " + directory);
    app::showToast(kFileDownloadFailed);
    co_return;
  }
  const std::string name = safeDownloadName(file.fileName, file.msgId);
  std::string target = folder->freeName(name);
  std::string temporary;
  // Fills in `temporary` with the name that is later published or removed; a negative result means
  // no file could be made.
  const int fd = folder->createTemporary(target, temporary);
  if (fd < 0) {
    core::appLog("[files] 无法创建下载文件: " + folder->pathOf(target));
    app::showToast(kFileDownloadFailed);
    co_return;
  }
  core::UniqueFd output(fd);
  // Claims the single download slot. There is no suspension between the last busy() check and this
  // line, so on the main loop no second download can slip in.
  controller->setRunningChatDownload(file.msgId);
  core::CancelToken token;
  controller->setChatCancelToken(token);
  // Kept so that a failure can put the message back as it was before this attempt.
  const std::string previousRecord = file.downloadPath;

  // 8-9. Recorded on the service and in the list before the bytes arrive.
  auto record = postFileDownloadRecord(file.msgId, folder->pathOf(target));
  co_await std::move(record);
  const bool current = core::isSessionCurrent(generation) && !controller->disposed();
  // The list names the target before that file exists; if the download fails, step 12 takes the
  // name back.
  if (current) setDownloadRecord(container, file.chatId, file.msgId, folder->pathOf(target));

  // 10. The download itself, on the CDN client with the Referer.
  std::exception_ptr failure;
  try {
    // Thrown inside the try so that a session that ended meanwhile takes the same cleanup path as
    // a failed download, removing the temporary file.
    if (!current) throw core::Cancelled(kDownloadCancelled);
    // A weak pointer, so the progress callback does not keep the controller alive. An unknown
    // total is passed on as -1.
    std::weak_ptr<DownloadController> weak = controller;
    auto progress = [weak, msgId = file.msgId](core::MediaProgress p) {
      if (auto c = weak.lock()) c->trackDownloadProgress(msgId, p.received, p.total.value_or(-1));
    };
    auto download = controller->http().downloadToFile(file.fileUrl, core::refererHeaders(),
                                                      output.get(), token, std::move(progress));
    const std::int64_t received = co_await std::move(download);
    // With a stated size of 1000, 900 received bytes count as a failure. A size of 0 skips the
    // check, and a longer body is accepted.
    if (file.fileSize > 0 && received < file.fileSize) {
      throw std::runtime_error("the download ended short of the file's size");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const bool stillCurrent = core::isSessionCurrent(generation) && !controller->disposed();
  // Frees the slot only if it still belongs to this message.
  if (stillCurrent && controller->runningChatDownload() == file.msgId) {
    controller->setRunningChatDownload("");
  }

  // 11. Complete: renamed into place (another name when it was taken meanwhile), opened.
  if (!failure && stillCurrent) {
    const std::string published = folder->publish(temporary, target);
    if (!published.empty()) {
      // If the planned name was taken in the meantime, the file has another name, and both the
      // service and the list must learn it before the file is opened.
      if (published != target) {
        target = published;
        auto again = postFileDownloadRecord(file.msgId, folder->pathOf(target));
        co_await std::move(again);
        if (core::isSessionCurrent(generation) && !controller->disposed()) {
          setDownloadRecord(container, file.chatId, file.msgId, folder->pathOf(target));
        }
      }
      // Posting the corrected record may have suspended, so the file is opened only if the session
      // and controller still stand.
      if (!core::isSessionCurrent(generation) || controller->disposed()) co_return;
      openWithSystemApp(folder->pathOf(target));
      // An entry left in the progress map would keep busy() true and block the next download.
      controller->removeChatProgress(file.msgId);
      co_return;
    }
    // A failed rename joins the path of a failed download and gets the same cleanup.
    failure = std::make_exception_ptr(std::runtime_error("rename failed"));
  }

  // 12. Failed or cancelled: nothing half-written stays, and the list forgets the path.
  folder->remove(temporary);
  // The temporary file goes in any case, but an ended session gets no list change, log or toast.
  if (!stillCurrent) co_return;
  // The earlier path comes back; if there was none, the empty string clears the record.
  setDownloadRecord(container, file.chatId, file.msgId, previousRecord);
  bool cancelled = false;
  try {
    // `failure` is always set here: a flow without one has returned after publishing, was given
    // "rename failed", or left at the stillCurrent check.
    std::rethrow_exception(failure);
  } catch (const core::Cancelled&) {
    cancelled = true;
  } catch (...) {
  }
  if (cancelled) {
    app::showToast(kDownloadCancelled);
    co_return;
  }
  core::appLog("[files] 文件下载失败: " + describe(failure));
  controller->removeChatProgress(file.msgId);
  app::showToast(kFileDownloadFailed);
}

}  // namespace files
