// Where a search keyword occurs in a shown text, for the highlighted runs of the search
// results. Letters compare by their simple one-to-one lower case, so every position found
// is a position in the text as written, whatever letters it holds ("İ" lowers to one "i",
// never to two code points). Matches do not overlap: each search starts where the last
// match ended.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace community {

// One run of the text, in bytes of the given UTF-8 text.
struct HighlightRun {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool highlighted = false;
  bool operator==(const HighlightRun&) const = default;
};

// The text cut into normal and highlighted runs, in order, covering it whole. An empty
// keyword or text gives one normal run (none for an empty text).
std::vector<HighlightRun> highlightRuns(std::string_view text, std::string_view keyword);

}  // namespace community
