// The pickers of the sticker dialogs: one ZIP archive, or several sticker images.
//
//   std::vector<composer::PickedItem> items = co_await composer::stickerPickers().stickers(w);
//
// An item names its file by address: a chooser may offer files that are not local (the
// dialogs skip those). Both go through the platform's file chooser; the dialogs call them
// through stickerPickers(), which a test may point at its own files. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/async/task.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GFile GFile;

namespace composer {

struct PickedItem {
  std::string name;
  std::string uri;
  std::int64_t size = 0;  // 0 when unknown
};

inline const std::vector<std::string>& stickerFileExtensions() {
  static const std::vector<std::string> list = {"jpg", "png", "jpeg", "gif", "webp", "tgs"};
  return list;
}

// The chooser's file as an item (name, address, size when it can be read).
PickedItem pickedItemOf(GFile* file);

core::Task<std::vector<PickedItem>> pickZipFile(GtkWindow* parent);
core::Task<std::vector<PickedItem>> pickStickerFiles(GtkWindow* parent);

struct StickerPickers {
  std::function<core::Task<std::vector<PickedItem>>(GtkWindow*)> zip = pickZipFile;
  std::function<core::Task<std::vector<PickedItem>>(GtkWindow*)> stickers = pickStickerFiles;
};

StickerPickers& stickerPickers();

}  // namespace composer
