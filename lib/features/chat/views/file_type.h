// The type badge of a file message: its label from the file name and its colour. No widgets.
#pragma once

#include <string>

#include "ui/theme/palette.h"

namespace chat {

// "FILE" for a name that is empty, has no "." or ends with one; else the text after the last
// ".", upper-cased and cut to 4 characters.
std::string fileTypeLabel(const std::string& fileName);
// The badge colour of a label (the accent colour for a label not in the table).
ui::Argb fileTypeColor(const std::string& label);

}  // namespace chat
