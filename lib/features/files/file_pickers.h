// The file pickers: one file, on the platform's file chooser (GtkFileChooserNative, so a
// desktop portal is used where there is one), with a fixed filter per picker.
//
//   std::vector<files::PickedFile> picked = co_await files::pickImageFile(window);
//   if (picked.empty()) co_return;   // closed without a choice: never an error
//
// Main loop only. A picker whose task is dropped closes its dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GFile GFile;

namespace files {

struct PickedFile {
  std::string name;
  std::string path;
  std::int64_t size = 0;
  bool operator==(const PickedFile&) const = default;
};

enum class PickerKind { avatarImage, image, jpgPngImage, anyFile };

// The extensions offered, without dot, in order; empty: any file.
const std::vector<std::string>& pickerExtensions(PickerKind kind);

core::Task<std::vector<PickedFile>> pickFile(PickerKind kind, GtkWindow* parent);

// The chooser under every picker: a filter of `extensions` (empty: any file), one or several
// files, only local ones unless `localOnly` is false. Each chosen file goes through `take`,
// in order; closed without a choice, nothing does.
struct ChooserOptions {
  std::vector<std::string> extensions;
  bool multiple = false;
  bool localOnly = true;
  // Chooses a folder instead of files (the extensions are then ignored).
  bool folder = false;
};
core::Task<void> chooseFiles(ChooserOptions options, GtkWindow* parent,
                             std::function<void(GFile*)> take);

// jpg, png, jpeg, webp.
core::Task<std::vector<PickedFile>> pickAvatarImage(GtkWindow* parent = nullptr);
// jpg, png, jpeg, gif, webp.
core::Task<std::vector<PickedFile>> pickImageFile(GtkWindow* parent = nullptr);
// jpg, png, jpeg.
core::Task<std::vector<PickedFile>> pickJpgPngImage(GtkWindow* parent = nullptr);
// Any file.
core::Task<std::vector<PickedFile>> pickAnyFile(GtkWindow* parent = nullptr);

// One local folder; none when the chooser closed without a choice.
core::Task<std::optional<std::string>> pickDirectoryPath(GtkWindow* parent = nullptr);

// The chooser's answer as a picked file: none for a file without a local path or one
// that cannot be looked at.
std::vector<PickedFile> pickedFileOf(GFile* file);

}  // namespace files
