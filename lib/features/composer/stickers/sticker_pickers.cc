#include "features/composer/stickers/sticker_pickers.h"

#include <gtk/gtk.h>

#include <memory>

#include "core/async/completer.h"

namespace composer {

namespace {

constexpr const char* kStickerPickerTitle = "选择文件";
constexpr const char* kStickerPickerAccept = "打开";
constexpr const char* kStickerPickerCancel = "取消";

std::string anyCaseGlob(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

struct StickerChooserSlot {
  core::Completer<int> response;
};

// A dropped picker closes its chooser.
struct StickerChooserGuard {
  GtkFileChooserNative* chooser;
  ~StickerChooserGuard() {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
    g_object_unref(chooser);
  }
};

core::Task<std::vector<PickedItem>> runChooser(GtkWindow* parent, std::vector<std::string> exts,
                                               bool multiple) {
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(kStickerPickerTitle, parent, GTK_FILE_CHOOSER_ACTION_OPEN,
                                  kStickerPickerAccept, kStickerPickerCancel);
  StickerChooserGuard guard{chooser};
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), FALSE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  std::string name;
  for (const auto& extension : exts) {
    gtk_file_filter_add_pattern(filter, anyCaseGlob(extension).c_str());
    name += (name.empty() ? "*." : " *.") + extension;
  }
  gtk_file_filter_set_name(filter, name.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);

  auto* slot = new StickerChooserSlot();
  core::Task<int> answered = slot->response.task();
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog*, gint id, gpointer data) {
        static_cast<StickerChooserSlot*>(data)->response.complete(id);
      }),
      slot, [](gpointer data, GClosure*) { delete static_cast<StickerChooserSlot*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  const int response = co_await std::move(answered);
  std::vector<PickedItem> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
    for (GSList* f = files; f; f = f->next) picked.push_back(pickedItemOf(G_FILE(f->data)));
    g_slist_free_full(files, g_object_unref);
  }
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
  if (g_file_is_native(file)) {
    GFileInfo* info = g_file_query_info(
        file, G_FILE_ATTRIBUTE_STANDARD_SIZE "," G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME,
        G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
    if (info) {
      item.size = g_file_info_get_size(info);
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
