// Client-side identifiers: message ids, frame sequence numbers, upload and transfer ids.
#pragma once

#include <string>

namespace ui {

// A fresh random version-4 UUID in lower-case hexadecimal without its dashes (32 characters).
std::string compactUuid();

}  // namespace ui
