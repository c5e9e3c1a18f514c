#include "features/files/file_pickers.h"

#include <gtk/gtk.h>
#include <sys/stat.h>

#include <memory>

#include "core/async/completer.h"
#include "core/text/utf8.h"

namespace files {

namespace {

constexpr const char* kPickerTitle = "选择文件";
constexpr const char* kFolderPickerTitle = "选择文件夹";
constexpr const char* kFolderAccept = "选择";
constexpr const char* kAccept = "打开";
constexpr const char* kCancel = "取消";

// "*.jpg" matching any letter case, so that "IMG_01.JPG" is offered too.
std::string anyCasePattern(const std::string& extension) {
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

struct ResponseSlot {
  core::Completer<int> response;
};

// Owns the chooser for the frame: a dropped picker closes its dialog.
class ChooserGuard {
 public:
  explicit ChooserGuard(GtkFileChooserNative* chooser) : chooser_(chooser) {}
  ChooserGuard(const ChooserGuard&) = delete;
  ChooserGuard& operator=(const ChooserGuard&) = delete;
  // The last reference goes with the dialog, and with it the response handler and its slot.
  ~ChooserGuard() {
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser_));
    g_object_unref(chooser_);
  }

 private:
  GtkFileChooserNative* chooser_;
};

}  // namespace

const std::vector<std::string>& pickerExtensions(PickerKind kind) {
  static const std::vector<std::string> avatar = {"jpg", "png", "jpeg", "webp"};
  static const std::vector<std::string> image = {"jpg", "png", "jpeg", "gif", "webp"};
  static const std::vector<std::string> jpgPng = {"jpg", "png", "jpeg"};
  static const std::vector<std::string> any;
  switch (kind) {
    case PickerKind::avatarImage:
      return avatar;
    case PickerKind::image:
      return image;
    case PickerKind::jpgPngImage:
      return jpgPng;
    case PickerKind::anyFile:
      return any;
  }
  return any;
}

std::vector<PickedFile> pickedFileOf(GFile* file) {
  if (!file) return {};
  gchar* path = g_file_get_path(file);
  if (!path) return {};
  PickedFile picked;
  picked.path = path;
  g_free(path);
  struct stat info {};
  if (::stat(picked.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  picked.size = static_cast<std::int64_t>(info.st_size);
  picked.name = core::fileDisplayName(picked.path);
  return {picked};
}

core::Task<void> chooseFiles(ChooserOptions options, GtkWindow* parent,
                             std::function<void(GFile*)> take) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      options.folder ? kFolderPickerTitle : kPickerTitle, parent,
      options.folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      options.folder ? kFolderAccept : kAccept, kCancel);
  ChooserGuard guard(chooser);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), options.localOnly);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
  if (!options.folder && !options.extensions.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const auto& extension : options.extensions) {
      gtk_file_filter_add_pattern(filter, anyCasePattern(extension).c_str());
      name += (name.empty() ? "*." : " *.") + extension;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);  // takes the filter
  }

  auto* slot = new ResponseSlot();
  core::Task<int> answered = slot->response.task();
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog*, gint id, gpointer data) {
        static_cast<ResponseSlot*>(data)->response.complete(id);
      }),
      slot, [](gpointer data, GClosure*) { delete static_cast<ResponseSlot*>(data); },
      GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));

  const int response = co_await std::move(answered);
  if (response != GTK_RESPONSE_ACCEPT) co_return;
  GSList* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
  for (GSList* f = chosen; f; f = f->next) take(G_FILE(f->data));
  g_slist_free_full(chosen, g_object_unref);
}

core::Task<std::vector<PickedFile>> pickFile(PickerKind kind, GtkWindow* parent) {
  std::vector<PickedFile> picked;
  std::function<void(GFile*)> take = [&picked](GFile* file) {
    for (auto& one : pickedFileOf(file)) picked.push_back(std::move(one));
  };
  co_await chooseFiles({.extensions = pickerExtensions(kind)}, parent, std::move(take));
  co_return picked;
}

core::Task<std::optional<std::string>> pickDirectoryPath(GtkWindow* parent) {
  std::optional<std::string> chosen;
  std::function<void(GFile*)> take = [&chosen](GFile* file) {
    if (gchar* path = g_file_get_path(file)) {
      chosen = path;
      g_free(path);
    }
  };
  ChooserOptions options{.folder = true};
  auto choosing = chooseFiles(std::move(options), parent, std::move(take));
  co_await std::move(choosing);
  co_return chosen;
}

core::Task<std::vector<PickedFile>> pickAvatarImage(GtkWindow* parent) {
  return pickFile(PickerKind::avatarImage, parent);
}
core::Task<std::vector<PickedFile>> pickImageFile(GtkWindow* parent) {
  return pickFile(PickerKind::image, parent);
}
core::Task<std::vector<PickedFile>> pickJpgPngImage(GtkWindow* parent) {
  return pickFile(PickerKind::jpgPngImage, parent);
}
core::Task<std::vector<PickedFile>> pickAnyFile(GtkWindow* parent) {
  return pickFile(PickerKind::anyFile, parent);
}

}  // namespace files
