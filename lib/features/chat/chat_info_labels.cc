/*
 * Derives display texts from a chat's record and splits introductory text into plain and link
 * pieces. The functions keep no state between calls apart from constant tables built on first use,
 * and they show nothing themselves.
 */
#include "features/chat/chat_info_labels.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/log/log.h"
#include "features/chat/chat_info.h"
#include "core/text/json_text.h"

namespace chat {

namespace {

// ICU's \b counts Chinese characters as word characters; the boundary after the ending is
// the ASCII one, written as a look-ahead.
constexpr const char* kInfoLinkPattern =
    "(?:(?:http|https|ftp|liqiao):\\/\\/)?(?:www\\.)?[-a-zA-Z0-9@:%._\\+~#=]{2,256}"
    "\\.[a-z]{2,4}(?![A-Za-z0-9_])[-a-zA-Z0-9@:%_\\+.~#?&//=\"'`]*";

}  // namespace

// The id decides, not the text: with id 0 a leftover category name is ignored.
std::string categoryText(const ChatInfo& info) {
  if (info.categoryId == 0) return kNoCategory;
  return info.category.value_or("");
}

std::string autoDeleteLabel(int days) {
  static const std::map<int, const char*> labels = {
      {0, "永不"},      {1, "一天"},   {7, "一周"},   {30, "一个月"},
      {180, "六个月"}, {365, "一年"}, {730, "两年"},
  };
  // Only exact periods have a label: 7 gives "一周", while 8 is not rounded and gives "未知".
  auto it = labels.find(days);
  return it == labels.end() ? "未知" : it->second;
}

std::string keywordText(const std::string& keyword) {
  return keyword.empty() ? kKeywordUnset : keyword;
}

std::optional<std::vector<std::pair<std::string, std::string>>> remarkOtherRows(
    const std::string& remarkOther) {
  std::vector<std::pair<std::string, std::string>> rows;
  // Returns a present but empty list, which the caller can tell from nullopt, the sign of
  // malformed text.
  if (remarkOther.empty()) return rows;
  const nlohmann::json parsed = core::parseJson(remarkOther);
  if (!parsed.is_array()) return std::nullopt;
  for (const auto& element : parsed) {
    // One malformed element discards the rows already collected, so a partial list is never
    // returned.
    if (!element.is_object()) return std::nullopt;
    auto key = element.find("key");
    auto value = element.find("value");
    if (key == element.end() || value == element.end() || !key->is_string() ||
        !value->is_string()) {
      return std::nullopt;
    }
    rows.emplace_back(key->get<std::string>(), value->get<std::string>());
  }
  return rows;
}

std::vector<ui::TextPiece> splitInfoLinks(const std::string& text) {
  // Built once, on the first call. The look-ahead refuses an ending that runs on in ASCII:
  // "ab.html5" is no link, because neither "html" before "5" nor a shorter ending stands at a
  // boundary.
  static const ui::LinkPattern pattern(kInfoLinkPattern);
  return pattern.split(text);
}

}  // namespace chat
