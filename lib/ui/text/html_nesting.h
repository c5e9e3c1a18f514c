// HTML from other users bounded in depth before gumbo reads it: gumbo's time grows with
// the square of the depth and its tree is freed recursively, so 100,000 nested elements
// would hang or crash the client.
//
//   std::string safe = ui::flattenDeepTags(html, ui::kMaxHtmlTagNesting);
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

inline constexpr std::size_t kMaxHtmlTagNesting = 64;

// The text with every start tag that would open deeper than `maxDepth` elements removed,
// with its end tag; the content stays, in the element around it. Depth is counted from the
// tags as written (misnested end tags do not close), so it never undercounts gumbo's tree.
std::string flattenDeepTags(std::string_view html, std::size_t maxDepth);

}  // namespace ui
