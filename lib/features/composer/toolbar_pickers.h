// The toolbar's "图片", "视频" and "文件": pick from disk, check the size limit, then ask
// (an image or a file, one dialog per item, not waited for) or send at once (videos, one
// after the other). A picked item above the limit toasts its name and the limit, and none
// of that pick is sent. Nothing open or nothing picked: nothing happens. Main loop only.
//
//   composer::pickAndSendImage(container).detach();
#pragma once

#include <functional>
#include <vector>

#include "core/async/task.h"
#include "features/files/file_pickers.h"

namespace core {
class Container;
}

namespace composer {

// mp4, mov, avi, mkv.
const std::vector<std::string>& videoPickerExtensions();
core::Task<std::vector<files::PickedFile>> pickVideoFile(GtkWindow* parent = nullptr);

// The pickers the toolbar opens; tests put their own in.
struct ToolbarPickers {
  using Picker = std::function<core::Task<std::vector<files::PickedFile>>(GtkWindow*)>;
  Picker anyFile;
  Picker image;
  Picker video;
};
ToolbarPickers& toolbarPickers();

core::Task<void> pickAndSendFile(core::Container& container);
core::Task<void> pickAndSendImage(core::Container& container);
core::Task<void> pickAndSendVideo(core::Container& container);

}  // namespace composer
