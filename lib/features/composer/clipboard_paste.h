// Ctrl+V in the composer: the clipboard's first offered format decides. A copied file is
// sent as an image or a video or a file (by the MIME type of its name); text goes in at the
// caret in place of the selection; image data (a screenshot) is written to a private
// temporary file, named by a fresh id and ".tmp", and sent as an image. Files are checked
// against the size limits here; images and files then ask in a dialog, videos go at once.
// Main loop only.
//
// Pasted data lies in a folder of the temporary directory that only this user may enter
// (0700, files 0600). The files stay for the run, since the sent bubble, the gallery and a
// resend still read them; the folder is emptied at the next start.
#pragma once

#include <optional>
#include <string>

#include "core/async/task.h"
#include "ui/platform/clipboard.h"

namespace core {
class Container;
}

namespace composer {

// The composer field's paste: reads the desktop clipboard (nothing without one).
core::Task<void> pasteFromClipboard(core::Container& container);
// The decision, on a clipboard already opened.
core::Task<void> pasteClipboardContent(core::Container& container, ui::ClipboardReader reader);

// Size check, then the dialog or the send, for the open chat.
core::Task<void> pasteImageFromClipboard(core::Container& container, std::string path);
core::Task<void> pasteVideoFromClipboard(core::Container& container, std::string path);
core::Task<void> pasteFileFromClipboard(core::Container& container, std::string path);

// The bytes as a new file of the paste folder; none when it cannot be written.
core::Task<std::optional<std::string>> writeTempFile(std::string bytes);

// The picture the confirm dialog previews: a small copy made on a worker into the paste
// folder, so that a large image is not decoded on the UI loop; "" when it is no picture.
core::Task<std::string> confirmPreviewOf(std::string imagePath);

// By the MIME type of the name's extension alone (no file is read).
bool isImagePath(const std::string& path);
bool isVideoPath(const std::string& path);

// The paste folder, and its emptying at start-up (blocking: run it on a worker).
std::string pasteFolder();
void emptyPasteFolder();

// The local path of the first address of a text/uri-list, none for anything else.
std::optional<std::string> firstLocalPathOfUriList(const std::string& uriList);

}  // namespace composer
