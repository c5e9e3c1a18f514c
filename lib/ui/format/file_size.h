// Display form of a byte count: "1023 B", "1.5 KB", "1024.0 MB", "1.0 GB".
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// One rounded decimal place from KB up; a negative count is not a size and gives "".
std::string formatFileSize(std::int64_t bytes);

}  // namespace ui
