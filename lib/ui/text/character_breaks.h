// The character (grapheme cluster) break iterator of the root locale, made once per thread:
// making one loads the break rules, which costs far more than a pass over a message.
#pragma once

#include <unicode/brkiter.h>

namespace ui {

// Null when ICU could not make it; callers then treat each code point as a character.
icu::BreakIterator* characterBreaks();

}  // namespace ui
