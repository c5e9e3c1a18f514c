/*
 * Reads the clipboard and turns its content into a send or into typed text. A copied file and
 * pasted image data both end in pasteLocalFile, which measures, checks the size limit and then
 * sends a video or asks in a dialog; image data is first written to the paste folder because the
 * sends work from a path. File writing and preview scaling run on a worker, while the decisions
 * stay in the coroutines. After an await the coroutines compare the session generation, and mostly
 * the open chat, before they act on a result.
 */
#include "features/composer/clipboard_paste.h"

#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtkmm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <utility>

#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/utf8.h"
#include "features/chat/send_to_confirm_dialog.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/media_sends.h"
#include "features/composer/mention_text_controller.h"
#include "features/conversations/current_chat.h"
#include "features/files/mime_type.h"
#include "features/files/upload_key.h"
#include "features/files/upload_limits.h"
#include "ui/format/ids.h"

namespace composer {
namespace {

constexpr char kPasteFolderPrefix[] = "/larkbay-pasted-";
constexpr char kPastedSuffix[] = ".tmp";
constexpr mode_t kPasteFolderMode = 0700;
constexpr mode_t kPastedFileMode = 0600;
constexpr int kConfirmPreviewPixels = 88;  // twice the dialog's picture, for sharp scaling
constexpr char kPreviewPrefix[] = "preview-";
// Tried in this order, so a clipboard that offers both gif and png is read as gif.
constexpr ui::ClipboardFormat kPastedImageFormats[] = {
    ui::ClipboardFormat::gif, ui::ClipboardFormat::png, ui::ClipboardFormat::jpeg};

// The folder exists as this user's own directory, closed to others.
bool ensurePasteFolder(const std::string& folder) {
  // EEXIST is accepted because the folder is reused between pastes; whatever already stands under
  // the name is then checked for type and owner.
  if (mkdir(folder.c_str(), kPasteFolderMode) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat: a link planted under the name is not followed.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) {
    return false;
  }
  // The umask can take bits from the mode given to mkdir, and an existing folder may carry others.
  // One found with 0755, for example, is set back to 0700 here.
  if ((st.st_mode & 0777) != kPasteFolderMode && chmod(folder.c_str(), kPasteFolderMode) != 0) {
    return false;
  }
  return true;
}

// Leaves either the complete file or none and returns its path only in the first case. It blocks,
// so both callers run it inside a worker job.
std::optional<std::string> writePrivateFile(const std::string& folder, const std::string& name,
                                            const std::string& bytes) {
  if (!ensurePasteFolder(folder)) {
    core::appLog("paste folder unusable: " + folder);
    return std::nullopt;
  }
  const std::string path = folder + "/" + name;
  // O_EXCL makes a name that already exists an error instead of overwriting it, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPastedFileMode);
  if (fd < 0) {
    core::appLog("pasted data not written: " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::size_t done = 0;
  // One write may take fewer bytes than asked: if 4096 of 10000 go out, done is 4096 and the next
  // call offers the remaining 5904. An interrupted call is repeated; another error or a zero
  // result leaves done short. Empty input skips the loop and gives an empty file.
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size();
  // close stands first in the condition so that the descriptor is released after a short write as
  // well. Its own failure counts too, since a write error may only be reported there.
  if (close(fd) != 0 || !ok) {
    core::appLog("pasted data not written: " + path);
    unlink(path.c_str());
    return std::nullopt;
  }
  return path;
}

// The composer is still shown with this chat open: where its dialogs go, else null.
Gtk::Widget* pasteDialogContext(core::Container& c, const std::string& chatId) {
  auto open = conversations::currentChat(c);
  if (!open || open->chatId != chatId) return nullptr;
  return composerDialogAnchor();
}

enum class PasteKind { image, video, file };

// Common path of the three paste functions; the kind comes from the caller and is not derived from
// the path again. The path is taken by value to live through the awaits.
core::Task<void> pasteLocalFile(core::Container& container, std::string path, PasteKind kind) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  auto open = conversations::currentChat(*c);
  if (!open) co_return;
  const MediaTarget target{open->chatId, open->chatType};
  auto measuring = localFileLength(path);
  std::optional<std::int64_t> size = co_await std::move(measuring);
  // A path without a measurable length ends the paste with no toast.
  if (!size || core::sessionGeneration != generation) co_return;
  const files::UploadKind uploadKind = kind == PasteKind::image   ? files::UploadKind::image
                                       : kind == PasteKind::video ? files::UploadKind::video
                                                                  : files::UploadKind::file;
  // Done before the preview, so an image over the limit is never decoded.
  if (auto refusal = files::checkUploadSize(uploadKind, *size)) {
    app::showToast(*refusal);
    co_return;
  }
  MediaFile file{path, core::fileDisplayName(path), *size};
  if (kind == PasteKind::video) {
    auto sending = sendPastedVideo(*c, target, std::move(file));
    co_await std::move(sending);
    co_return;
  }
  std::string preview;
  if (kind == PasteKind::image) {
    auto previewing = confirmPreviewOf(path);
    preview = co_await std::move(previewing);
    if (core::sessionGeneration != generation) co_return;
  }
  // Looked up only after the awaits: if another chat is open by now, the paste ends without a
  // dialog.
  Gtk::Widget* context = pasteDialogContext(*c, target.chatId);
  auto row = conversations::currentChat(*c);
  if (!context || !row) co_return;
  chat::SendToConfirmArgs args;
  args.conversation = *row;
  args.kind = kind == PasteKind::image ? chat::kSendToImageKind : chat::kSendToFileKind;
  if (kind == PasteKind::image) args.imagePath = preview;
  args.fileName = file.name;
  args.fileSize = file.size;
  // Runs after this coroutine has finished, hence the copies of target and file and the repeated
  // session check.
  args.onConfirm = [c, kind, target, file, generation] {
    if (core::sessionGeneration != generation) return;
    (kind == PasteKind::image ? sendPastedImage(*c, target, file)
                              : sendPastedFile(*c, target, file))
        .detach();
  };
  args.onCancel = [] {};
  chat::showSendToConfirmDialog(*context, std::move(args));
}

// rfind with position 0 matches only at the start, so "image/png" passes for "image/". A name
// without a known type gives false.
bool mimeStartsWith(const std::string& path, const char* prefix) {
  std::optional<std::string> type = files::mimeTypeFor(core::fileDisplayName(path), "");
  return type && type->rfind(prefix, 0) == 0;
}

}  // namespace

// The user id keeps users of a shared temporary directory apart: id 1000 with "/tmp" gives
// "/tmp/larkbay-pasted-1000".
std::string pasteFolder() {
  return std::string(g_get_tmp_dir()) + kPasteFolderPrefix + std::to_string(getuid());
}

void emptyPasteFolder() {
  const std::string folder = pasteFolder();
  struct stat st {};
  // Nothing is deleted unless the name is a real directory owned by this user; a missing folder
  // ends here as well.
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return;
  std::error_code error;
  // A folder that cannot be opened sets the error code and yields an empty range. The removal of
  // an entry is not recursive, so a subdirectory with content stays, and one failed entry does not
  // stop the rest.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    // remove() takes a link itself, never what it points at.
    std::filesystem::remove(entry.path(), ignored);
  }
}

core::Task<std::optional<std::string>> writeTempFile(std::string bytes) {
  // The job owns the folder, the name and the bytes, so the worker shares no data with the caller.
  auto job = [folder = pasteFolder(), name = ui::compactUuid() + kPastedSuffix,
              bytes = std::move(bytes)] { return writePrivateFile(folder, name, bytes); };
  auto writing = core::runOnWorker(std::move(job));
  co_return co_await std::move(writing);
}

core::Task<std::string> confirmPreviewOf(std::string imagePath) {
  auto job = [folder = pasteFolder(), name = kPreviewPrefix + ui::compactUuid() + ".png",
              path = std::move(imagePath)]() -> std::string {
    // TRUE keeps the proportions within the 88 by 88 box: a picture of 880 by 440 becomes 88 by
    // 44. A null result means that the file could not be read as a picture.
    GdkPixbuf* small = gdk_pixbuf_new_from_file_at_scale(path.c_str(), kConfirmPreviewPixels,
                                                         kConfirmPreviewPixels, TRUE, nullptr);
    if (!small) return "";
    gchar* png = nullptr;
    gsize size = 0;
    const bool encoded = gdk_pixbuf_save_to_buffer(small, &png, &size, "png", nullptr, nullptr);
    // Released before the result is looked at, so that the early return below does not leak it.
    g_object_unref(small);
    if (!encoded) return "";
    // The encoder's buffer belongs to GLib and is freed by g_free, so the bytes are copied out
    // first.
    std::string bytes(png, size);
    g_free(png);
    return writePrivateFile(folder, name, bytes).value_or("");
  };
  auto making = core::runOnWorker(std::move(job));
  co_return co_await std::move(making);
}

bool isImagePath(const std::string& path) { return mimeStartsWith(path, "image/"); }
bool isVideoPath(const std::string& path) { return mimeStartsWith(path, "video/"); }

std::optional<std::string> firstLocalPathOfUriList(const std::string& uriList) {
  std::istringstream lines(uriList);
  std::string line;
  while (std::getline(lines, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // Only the first address counts.
    return files::pathOfDroppedItem(line);
  }
  return std::nullopt;
}

core::Task<void> pasteImageFromClipboard(core::Container& container, std::string path) {
  return pasteLocalFile(container, std::move(path), PasteKind::image);
}
core::Task<void> pasteVideoFromClipboard(core::Container& container, std::string path) {
  return pasteLocalFile(container, std::move(path), PasteKind::video);
}
core::Task<void> pasteFileFromClipboard(core::Container& container, std::string path) {
  return pasteLocalFile(container, std::move(path), PasteKind::file);
}

// The formats are tried as file, text, then image data, and the first one offered settles it: if
// its read fails or gives nothing usable, the later ones are not tried. The reader is taken by
// value so that it lives as long as the coroutine.
core::Task<void> pasteClipboardContent(core::Container& container, ui::ClipboardReader reader) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  auto open = conversations::currentChat(*c);
  if (!open) co_return;
  const std::string chatId = open->chatId;
  using ui::ClipboardFormat;

  // Ahead of the text, so a copied file whose clipboard also offers text is sent and not typed.
  if (reader.canProvide(ClipboardFormat::fileUri)) {
    auto reading = reader.read(ClipboardFormat::fileUri);
    std::optional<ui::ClipboardData> data = co_await std::move(reading);
    if (!data || core::sessionGeneration != generation) co_return;
    std::optional<std::string> path = firstLocalPathOfUriList(data->bytes);
    if (!path || path->empty()) co_return;
    if (isImagePath(*path)) {
      auto pasting = pasteImageFromClipboard(*c, *path);
      co_await std::move(pasting);
    } else if (isVideoPath(*path)) {
      auto pasting = pasteVideoFromClipboard(*c, *path);
      co_await std::move(pasting);
    } else {
      auto pasting = pasteFileFromClipboard(*c, *path);
      co_await std::move(pasting);
    }
    co_return;
  }
  if (reader.canProvide(ClipboardFormat::plainText)) {
    auto reading = reader.read(ClipboardFormat::plainText);
    std::optional<ui::ClipboardData> data = co_await std::move(reading);
    if (!data || data->bytes.empty() || core::sessionGeneration != generation) co_return;
    // The chat may have been switched while the clipboard was read; the text is then discarded
    // instead of landing in a field no longer shown.
    auto openNow = conversations::currentChat(*c);
    if (!openNow || openNow->chatId != chatId) co_return;
    insertAtCursor(*c->get(mentionTextControllerProvider, chatId), data->bytes);
    co_return;
  }
  for (ClipboardFormat format : kPastedImageFormats) {
    if (!reader.canProvide(format)) continue;
    auto reading = reader.read(format);
    std::optional<ui::ClipboardData> data = co_await std::move(reading);
    if (!data || core::sessionGeneration != generation) co_return;
    auto writing = writeTempFile(std::move(data->bytes));
    std::optional<std::string> path = co_await std::move(writing);
    if (!path || core::sessionGeneration != generation) co_return;
    // The image kind is given directly, as the ".tmp" name says nothing about the content.
    auto pasting = pasteImageFromClipboard(*c, *path);
    co_await std::move(pasting);
    co_return;
  }
}

core::Task<void> pasteFromClipboard(core::Container& container) {
  core::Container* c = &container;
  auto opening = ui::openClipboardReader();
  std::optional<ui::ClipboardReader> reader = co_await std::move(opening);
  if (!reader) co_return;
  auto pasting = pasteClipboardContent(*c, std::move(*reader));
  co_await std::move(pasting);
}

}  // namespace composer
