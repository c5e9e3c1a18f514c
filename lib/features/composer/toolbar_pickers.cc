/*
 * Lets the user pick images, files or videos from disk and sends them to the chat that was open
 * when the pick began. Each flow takes its picker from the replaceable set in toolbarPickers(),
 * waits for it, and checks all sizes before it handles the first item. Images and files go through
 * a confirm dialog each, while videos are sent straight away in turn. The session generation is
 * noted at the start and compared after each wait, so a pick does not carry over into another
 * session.
 */
#include "features/composer/toolbar_pickers.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <chrono>
#include <utility>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "features/chat/send_to_confirm_dialog.h"
#include "features/composer/clipboard_paste.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/media_sends.h"
#include "features/conversations/current_chat.h"
#include "features/files/upload_limits.h"

namespace composer {

namespace {

using namespace std::chrono_literals;

constexpr auto kVideoTooLargeToast = 3s;

// The window the pickers open over: the composer's.
GtkWindow* toolbarPickerParent() {
  Gtk::Widget* anchor = composerDialogAnchor();
  // A null parent is handed on to the picker, so a missing anchor does not stop the pick.
  if (!anchor) return nullptr;
  auto* window = dynamic_cast<Gtk::Window*>(anchor->get_toplevel());
  return window ? window->gobj() : nullptr;
}

// Every item within the limit; else the first one's toast, and false.
bool pickedWithinLimit(const std::vector<files::PickedFile>& picked, files::UploadKind kind) {
  // All items are checked before the caller sends one: with three picked and the second too large,
  // one toast appears and the first is not sent either.
  for (const files::PickedFile& item : picked) {
    if (auto refusal = files::checkUploadSize(kind, item.size, item.name)) {
      app::showToast(*refusal, kind == files::UploadKind::video
                                   ? std::chrono::milliseconds(kVideoTooLargeToast)
                                   : app::kToastDuration);
      return false;
    }
  }
  return true;
}

// "图片" and "文件": one confirm dialog per item, each sending its own item.
core::Task<void> pickAndConfirm(core::Container& container, MediaKind kind) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  auto open = conversations::currentChat(*c);
  if (!open) co_return;
  // Fixed before the picker opens, so a switch of chat during the wait does not redirect the
  // items.
  const MediaTarget target{open->chatId, open->chatType};
  const bool image = kind == MediaKind::image;
  auto& picker = image ? toolbarPickers().image : toolbarPickers().anyFile;
  if (!picker) co_return;
  auto picking = picker(toolbarPickerParent());
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  if (picked.empty() || core::sessionGeneration != generation) co_return;
  if (!pickedWithinLimit(picked, image ? files::UploadKind::image : files::UploadKind::file)) {
    co_return;
  }
  for (const files::PickedFile& item : picked) {
    std::string preview;
    if (image) {
      auto previewing = confirmPreviewOf(item.path);
      preview = co_await std::move(previewing);
      if (core::sessionGeneration != generation) co_return;
    }
    // The chat may have changed while the picker was open: the dialog names the picked one.
    Gtk::Widget* context = composerDialogAnchor();
    if (!context) co_return;
    chat::SendToConfirmArgs args;
    args.conversation = *open;
    args.kind = image ? chat::kSendToImageKind : chat::kSendToFileKind;
    args.imagePath = preview;
    args.fileName = item.name;
    args.fileSize = item.size;
    MediaFile file{item.path, item.name, item.size};
    // Runs after this coroutine has moved on, so it holds its own copies and compares the session
    // again: the dialog can still be open after a sign-out.
    args.onConfirm = [c, image, target, file, generation] {
      if (core::sessionGeneration != generation) return;
      (image ? sendPickedImage(*c, target, file) : sendPickedFile(*c, target, file)).detach();
    };
    args.onCancel = [] {};
    chat::showSendToConfirmDialog(*context, std::move(args));
  }
}

}  // namespace

const std::vector<std::string>& videoPickerExtensions() {
  static const std::vector<std::string> extensions = {"mp4", "mov", "avi", "mkv"};
  return extensions;
}

core::Task<std::vector<files::PickedFile>> pickVideoFile(GtkWindow* parent) {
  std::vector<files::PickedFile> picked;
  // Holds a reference to picked, which stays valid in the coroutine frame while chooseFiles is
  // awaited. What pickedFileOf returns is a sequence, hence the loop.
  std::function<void(GFile*)> take = [&picked](GFile* file) {
    for (auto& one : files::pickedFileOf(file)) picked.push_back(std::move(one));
  };
  files::ChooserOptions options;
  options.extensions = videoPickerExtensions();
  co_await files::chooseFiles(std::move(options), parent, std::move(take));
  co_return picked;
}

ToolbarPickers& toolbarPickers() {
  // The order must match the fields anyFile, image, video: the three have the same type, so a swap
  // would compile and open the wrong chooser.
  static ToolbarPickers pickers{
      [](GtkWindow* parent) { return files::pickAnyFile(parent); },
      [](GtkWindow* parent) { return files::pickImageFile(parent); },
      [](GtkWindow* parent) { return pickVideoFile(parent); },
  };
  return pickers;
}

core::Task<void> pickAndSendFile(core::Container& container) {
  return pickAndConfirm(container, MediaKind::file);
}

core::Task<void> pickAndSendImage(core::Container& container) {
  return pickAndConfirm(container, MediaKind::image);
}

core::Task<void> pickAndSendVideo(core::Container& container) {
  core::Container* c = &container;
  const std::int64_t generation = core::sessionGeneration;
  auto open = conversations::currentChat(*c);
  if (!open) co_return;
  const MediaTarget target{open->chatId, open->chatType};
  auto& picker = toolbarPickers().video;
  if (!picker) co_return;
  auto picking = picker(toolbarPickerParent());
  std::vector<files::PickedFile> picked = co_await std::move(picking);
  if (picked.empty() || core::sessionGeneration != generation) co_return;
  if (!pickedWithinLimit(picked, files::UploadKind::video)) co_return;
  for (const files::PickedFile& item : picked) {
    MediaFile file{item.path, item.name, item.size};
    // Waiting for each send keeps the videos in picked order, and a session change during the
    // first of three leaves the other two unsent.
    auto sending = sendPickedVideo(*c, target, std::move(file));
    co_await std::move(sending);
    if (core::sessionGeneration != generation) co_return;
  }
}

}  // namespace composer
