// Files dropped onto the open chat: each is checked (the group's type restriction, the
// size limit) in order; images and other files ask in a dialog before they are sent, and
// the dialogs are not waited for; videos are sent at once, one after the other. A refusal
// shows its toast and ends the whole drop. Main loop only.
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"
#include "features/composer/media_sends.h"

namespace core {
class Container;
}

namespace composer {

inline constexpr char kDropImageKind[] = "image";
inline constexpr char kDropFileKind[] = "file";

// The kind by the name's extension, compared in lower case.
MediaKind droppedKind(const std::string& path);

core::Task<void> onChatFilesDropped(core::Container& container, std::vector<std::string> paths);

// Fills the chat page's drop slot.
void installChatDrop();

}  // namespace composer
