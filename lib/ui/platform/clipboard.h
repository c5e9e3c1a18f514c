// The clipboard, through the runner's native extensions plugin.
//
//   co_await ui::copyText(code);     // false when the plugin is missing or fails
//
//   auto reader = co_await ui::openClipboardReader();   // none without the plugin
//   if (reader && reader->canProvide(ui::ClipboardFormat::png)) {
//     auto data = co_await reader->read(ui::ClipboardFormat::png);   // none: nothing given
//   }
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace ui {

inline constexpr const char* kNativeExtensionsChannel = "native_extensions";

core::Task<bool> copyText(std::string text);
// PNG bytes as the clipboard's one picture ("image/png"), with a file name for programs
// that ask for one; false when the plugin is missing or refuses the bytes.
core::Task<bool> copyPngImage(std::string png, std::string suggestedName);
core::Task<std::string> readClipboardText();

// The typed formats read from the clipboard, in the order a paste tries them.
enum class ClipboardFormat { fileUri, plainText, gif, png, jpeg };

// "text/uri-list", "text/plain", "image/gif", "image/png", "image/jpeg".
const char* clipboardType(ClipboardFormat format);

struct ClipboardData {
  std::string bytes;          // the text itself for plainText (valid UTF-8)
  std::string suggestedName;  // image data: a name the format suggests
};

// What the clipboard offered when it was opened, and reads of it. A read asks the
// clipboard's owner again: it may have changed or gone, which gives none.
class ClipboardReader {
 public:
  using ReadFn = std::function<core::Task<std::optional<ClipboardData>>(ClipboardFormat)>;
  ClipboardReader(std::vector<ClipboardFormat> offered, ReadFn read)
      : offered_(std::move(offered)), read_(std::move(read)) {}

  bool canProvide(ClipboardFormat format) const;
  const std::vector<ClipboardFormat>& offered() const { return offered_; }
  core::Task<std::optional<ClipboardData>> read(ClipboardFormat format) const;

 private:
  std::vector<ClipboardFormat> offered_;
  ReadFn read_;
};

// The desktop clipboard through the plugin; none when the plugin is missing or fails.
core::Task<std::optional<ClipboardReader>> openClipboardReader();

}  // namespace ui
