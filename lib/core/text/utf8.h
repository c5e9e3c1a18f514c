// The client's one rule for text: valid UTF-8 with no NUL byte.
//
// GTK, Pango, D-Bus (the accessibility bridge, the tray), SQLite text and JSON output all
// assume it, and one bad byte from a peer must not reach them. Text is made to follow the
// rule where it enters the process (answers, frames, stored rows, files, the clipboard, the
// environment), so code past that point never checks again. A byte that breaks the rule
// becomes U+FFFD, the rest of the text is kept.
#pragma once

#include <string>
#include <string_view>

namespace core {

// True when `text` is valid UTF-8 (no overlong forms, no surrogates) and holds no NUL.
bool isValidText(std::string_view text);

// Replaces every byte that breaks the rule by U+FFFD, in place; true when it changed any.
bool makeValidText(std::string& text);

// A copy of `text` that follows the rule.
std::string validText(std::string_view text);

// The last part of a file-system path as text to show or send. File names are bytes and
// not always UTF-8; the raw path is kept for opening the file.
std::string fileDisplayName(const std::string& path);

}  // namespace core
