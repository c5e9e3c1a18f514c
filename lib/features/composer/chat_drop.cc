/*
 * Turns the paths dropped on the open chat into sends, taking them one at a time in the given
 * order. The target chat is fixed when the drop arrives; each path then passes the content type
 * check, a length measurement and the size limit. Videos are sent and awaited inside the loop,
 * while images and other files end in a confirm dialog whose answer starts the send later. The
 * session generation noted at the start is compared again after the awaits and on confirmation, so
 * that work begun in one session does not act in another.
 */
#include "features/composer/chat_drop.h"

#include <gtkmm.h>

#include <chrono>
#include <optional>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/utf8.h"
#include "features/chat/send_to_confirm_dialog.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/composer/clipboard_paste.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/message_sender.h"
#include "features/conversations/current_chat.h"
#include "features/files/upload_limits.h"

namespace composer {
namespace {

using namespace std::chrono_literals;

// Used for a refused video only; an oversized image or other file keeps app::kToastDuration.
constexpr auto kVideoSizeToastDuration = 3s;

// The file case leaves the switch to share the final return, so a value outside the three
// enumerators also counts as a file.
files::UploadKind uploadKindOf(MediaKind kind) {
  switch (kind) {
    case MediaKind::image:
      return files::UploadKind::image;
    case MediaKind::video:
      return files::UploadKind::video;
    case MediaKind::file:
      break;
  }
  return files::UploadKind::file;
}

proto::ContentType dropContentType(MediaKind kind) {
  switch (kind) {
    case MediaKind::image:
      return proto::CONTENT_TYPE_IMAGE;
    case MediaKind::video:
      return proto::CONTENT_TYPE_VIDEO;
    case MediaKind::file:
      break;
  }
  return proto::CONTENT_TYPE_FILE;
}

// The chat page is still shown with this chat open: where its dialogs go, else null.
Gtk::Widget* dropDialogContext(core::Container& c, const std::string& chatId) {
  auto open = conversations::currentChat(c);
  if (!open || open->chatId != chatId) return nullptr;
  return composerDialogAnchor();
}

}  // namespace

// Goes by the name alone and opens nothing: "Clip.MOV" gives ".mov" and so a video, while
// "notes.txt" or a name with no extension falls through to file.
MediaKind droppedKind(const std::string& path) {
  const std::string ext = lowerExtension(core::fileDisplayName(path));
  if (ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".gif" || ext == ".webp") {
    return MediaKind::image;
  }
  if (ext == ".mp4" || ext == ".mov" || ext == ".avi" || ext == ".mkv") return MediaKind::video;
  return MediaKind::file;
}

// The paths are taken by value because the coroutine frame must own them across its suspensions.
// The container is held by address only and has to outlive the drop.
core::Task<void> onChatFilesDropped(core::Container& container, std::vector<std::string> paths) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  auto open = conversations::currentChat(*c);
  if (!open) co_return;
  // A copy of the id and type, so that later paths still go to the chat that received the drop if
  // another one is opened during an await.
  const MediaTarget target{open->chatId, open->chatType};

  for (const std::string& path : paths) {
    const MediaKind kind = droppedKind(path);
    // Checked for each path, since one drop can mix kinds: with "a.png" and "b.mp4" where videos
    // are restricted, the picture's dialog is already up when the second path ends the drop.
    if (!canSendContentType(*c, target.chatId, dropContentType(kind))) {
      app::showToast(kContentTypeRestricted);
      co_return;
    }
    auto measuring = localFileLength(path);
    std::optional<std::int64_t> size = co_await std::move(measuring);
    if (core::sessionGeneration != generation) co_return;
    const std::string name = core::fileDisplayName(path);
    if (!size) {
      // Gone or no regular file (a folder): nothing to send.
      core::appLog("dropped item not sent: " + path);
      continue;
    }
    if (auto refusal = files::checkUploadSize(uploadKindOf(kind), *size, name)) {
      app::showToast(*refusal, kind == MediaKind::video
                                   ? std::chrono::milliseconds(kVideoSizeToastDuration)
                                   : app::kToastDuration);
      co_return;
    }
    MediaFile file{path, name, *size};
    if (kind == MediaKind::video) {
      auto sending = sendDroppedVideo(*c, target, std::move(file));
      const bool sent = co_await std::move(sending);
      // A failed upload ends the drop, as a refusal does.
      if (!sent || core::sessionGeneration != generation) co_return;
      continue;
    }
    std::string preview;
    if (kind == MediaKind::image) {
      auto previewing = confirmPreviewOf(path);
      preview = co_await std::move(previewing);
      if (core::sessionGeneration != generation) co_return;
    }
    // The chat may have changed during the awaits. No dialog is shown over another chat, and the
    // remaining paths are dropped too.
    Gtk::Widget* context = dropDialogContext(*c, target.chatId);
    auto row = conversations::currentChat(*c);
    if (!context || !row) co_return;
    chat::SendToConfirmArgs args;
    args.conversation = *row;
    args.kind = kind == MediaKind::image ? kDropImageKind : kDropFileKind;
    if (kind == MediaKind::image) args.imagePath = preview;
    args.fileName = name;
    args.fileSize = *size;
    // The dialog outlives this turn of the loop, so the handler owns copies of the target and the
    // file. It compares the session once more because the answer can come at any later time.
    args.onConfirm = [c, kind, target, file, generation] {
      if (core::sessionGeneration != generation) return;
      (kind == MediaKind::image ? sendDroppedImage(*c, target, file)
                                : sendDroppedFile(*c, target, file))
          .detach();
    };
    args.onCancel = [] {};
    chat::showSendToConfirmDialog(*context, std::move(args));
  }
}

void installChatDrop() {
  chat::chatPageSlots().handleChatPageDrop = [](core::Container& container, const chat::ChatRef&,
                                                const std::vector<std::string>& paths) {
    // The call copies the paths into the coroutine's own parameter, so the slot's reference need
    // not outlive this handler.
    onChatFilesDropped(container, paths).detach();
  };
}

}  // namespace composer
