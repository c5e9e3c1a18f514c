// A pinned conversation as the pin list answer gives it, read without requests or widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"

namespace conversations {

struct StickyItem {
  std::int64_t id = 0;                      // the pin's id on the server
  std::optional<proto::ChatType> chatType;  // none: a number outside the enumeration
  std::string chatId;
  std::string avatarUrl;  // "" = the default avatar
  int certificationLevel = 0;

  bool operator==(const StickyItem&) const = default;
};

// The pins of "data"."sticky" of a list answer, in order; none when the body does not
// parse or a field is missing or of another kind; `codeOk` false when "code" is not 1.
std::optional<std::vector<StickyItem>> parseStickyList(const std::string& body, bool& codeOk);

}  // namespace conversations
