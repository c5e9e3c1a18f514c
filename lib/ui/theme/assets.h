// Where the application's own files (icons, images, sounds) are found at run time.
//
//   std::string file = ui::assetPath("images/remixIcon/chat-1-line.svg");
//
// $LARKBAY_ASSET_DIR when set, else the assets/ folder next to the running program (the
// build copies the source tree's assets/ there).
#pragma once

#include <string>

namespace ui {

std::string assetDirectory();
std::string assetPath(const std::string& relative);

}  // namespace ui
