// The clipboard, through the runner's native extensions plugin.
//
//   co_await ui::copyText(code);     // false when the plugin is missing or fails
#pragma once

#include <string>

#include "core/async/task.h"

namespace ui {

inline constexpr const char* kNativeExtensionsChannel = "native_extensions";

core::Task<bool> copyText(std::string text);
core::Task<std::string> readClipboardText();

}  // namespace ui
