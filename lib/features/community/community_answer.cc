/*
 * Turns the text of an answer into its envelope, leaving the default in place for each field that
 * is absent or has the wrong type.
 */
#include "features/community/community_answer.h"

#include <climits>
#include <cstdint>

#include "core/text/json_text.h"

namespace community {

CommunityAnswer decodeCommunityAnswer(const std::string& text) {
  CommunityAnswer out;
  nlohmann::json doc = core::parseJson(text);
  if (!doc.is_object()) return out;
  // Read whole: a code outside int must not wrap around to 1.
  if (auto it = doc.find("code"); it != doc.end() && it->is_number_integer()) {
    // 4294967297 would become 1 in a 32-bit int; here it gives 0. Unsigned values are compared as
    // such, since a huge one would read as negative.
    const bool fits =
        it->is_number_unsigned()
            ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
            : it->get<std::int64_t>() >= INT_MIN && it->get<std::int64_t>() <= INT_MAX;
    out.code = fits ? static_cast<int>(it->get<std::int64_t>()) : 0;
  }
  if (auto it = doc.find("msg"); it != doc.end() && it->is_string())
    out.msg = it->get<std::string>();
  if (auto it = doc.find("data"); it != doc.end()) out.data = std::move(*it);
  return out;
}

}  // namespace community
