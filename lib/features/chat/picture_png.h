// Pictures as PNG, for the clipboard: pasting programs read "image/png" only as PNG.
//
//   std::string png = chat::pngOfPicture(bytes);   // "" when the bytes are no picture
#pragma once

#include <string>

namespace chat {

// PNG bytes as they are; JPEG, GIF (its first frame), WebP and the other formats the
// desktop decodes, re-encoded as PNG; "" for anything else. Blocking: call it on a worker.
std::string pngOfPicture(const std::string& bytes);

// Whether the bytes start with the PNG signature.
bool isPngBytes(const std::string& bytes);

}  // namespace chat
