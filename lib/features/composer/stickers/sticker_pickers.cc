/*
 * Opens the file chooser for a ZIP archive or for sticker images and turns the chosen files into
 * PickedItem records. Both pickers run through runChooser(), which gathers the items until the
 * chooser is done.
 */
#include "features/composer/stickers/sticker_pickers.h"

#include <gtk/gtk.h>

#include <memory>

#include "features/files/file_pickers.h"

namespace composer {

namespace {

core::Task<std::vector<PickedItem>> runChooser(GtkWindow* parent, std::vector<std::string> exts,
                                               bool multiple) {
  // This vector lives in the coroutine's frame, so the reference held by `take` stays good until
  // the awaited chooser ends.
  std::vector<PickedItem> picked;
  // Non-local files are offered too: the dialogs tell the user they were skipped.
  std::function<void(GFile*)> take = [&picked](GFile* file) { picked.push_back(pickedItemOf(file)); };
  co_await files::chooseFiles(
      {.extensions = std::move(exts), .multiple = multiple, .localOnly = false}, parent,
      std::move(take));
  co_return picked;
}

}  // namespace

PickedItem pickedItemOf(GFile* file) {
  PickedItem item;
  if (!file) return item;
  gchar* uri = g_file_get_uri(file);
  item.uri = uri ? uri : "";
  g_free(uri);
  gchar* base = g_file_get_basename(file);
  item.name = base ? base : "";
  g_free(base);
  // The query blocks the caller, so only native files are asked; other files, and failed queries,
  // keep the base name and size 0.
  if (g_file_is_native(file)) {
    GFileInfo* info = g_file_query_info(
        file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info) {
      item.size = g_file_info_get_size(info);
      // The display name is UTF-8 and fit for showing, which a base name need not be.
      if (const char* display = g_file_info_get_display_name(info)) item.name = display;
      g_object_unref(info);
    }
  }
  return item;
}

core::Task<std::vector<PickedItem>> pickZipFile(GtkWindow* parent) {
  return runChooser(parent, {"zip"}, false);
}

core::Task<std::vector<PickedItem>> pickStickerFiles(GtkWindow* parent) {
  return runChooser(parent, stickerFileExtensions(), true);
}

StickerPickers& stickerPickers() {
  static StickerPickers pickers;
  return pickers;
}

}  // namespace composer
