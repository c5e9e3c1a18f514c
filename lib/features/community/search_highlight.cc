#include "features/community/search_highlight.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace community {

namespace {

// A character's simple lower case and the bytes it takes in the text.
struct FoldedChar {
  UChar32 folded;
  std::size_t begin;
  std::size_t end;
};

// A byte that is no valid UTF-8 stands for itself, so it still matches only itself.
constexpr UChar32 kInvalidByteBase = 0x110000;

std::vector<FoldedChar> foldedChars(std::string_view text) {
  std::vector<FoldedChar> out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t at = 0;
  while (at < length) {
    const int32_t begin = at;
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    const UChar32 folded = c < 0 ? kInvalidByteBase + bytes[begin] : u_tolower(c);
    out.push_back({folded, static_cast<std::size_t>(begin), static_cast<std::size_t>(at)});
  }
  return out;
}

}  // namespace

std::vector<HighlightRun> highlightRuns(std::string_view text, std::string_view keyword) {
  if (text.empty()) return {};
  if (keyword.empty()) return {{0, text.size(), false}};
  const std::vector<FoldedChar> hay = foldedChars(text);
  const std::vector<FoldedChar> needle = foldedChars(keyword);
  std::vector<HighlightRun> runs;
  std::size_t plainFrom = 0;  // byte where the current normal run began
  std::size_t i = 0;
  while (i + needle.size() <= hay.size()) {
    const bool match = std::equal(needle.begin(), needle.end(), hay.begin() + i,
                                  [](const FoldedChar& a, const FoldedChar& b) {
                                    return a.folded == b.folded;
                                  });
    if (!match) {
      ++i;
      continue;
    }
    const std::size_t begin = hay[i].begin;
    const std::size_t end = hay[i + needle.size() - 1].end;
    if (begin > plainFrom) runs.push_back({plainFrom, begin, false});
    runs.push_back({begin, end, true});
    plainFrom = end;
    i += needle.size();
  }
  if (plainFrom < text.size()) runs.push_back({plainFrom, text.size(), false});
  return runs;
}

}  // namespace community
