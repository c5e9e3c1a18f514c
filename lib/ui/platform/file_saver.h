// Saving bytes into the downloads folder, through the runner's file saver plugin.
//
//   ui::SaveResult r = co_await ui::saveFile(ui::compactUuid(), png, "png", "image/png");
//   if (!r.ok) toast("文件错误");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace ui {

inline constexpr const char* kFileSaverChannel = "file_saver";

struct SaveResult {
  bool ok = false;
  std::string path;   // where the file was written
  std::string error;  // the saver's failure text
};

// The file is <downloads>/<name>.<ext>; an existing file of that name is not overwritten
// (the saver picks "<name> (1).<ext>" and so on).
core::Task<SaveResult> saveFile(std::string name, std::vector<std::uint8_t> bytes, std::string ext,
                                std::string mimeType);

}  // namespace ui
