// The texts the chat information page derives from a chat's record. No GTK.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/text/linkify.h"

namespace chat {

struct ChatInfo;

inline constexpr char kNoCategory[] = "无";
inline constexpr char kKeywordUnset[] = "未设置";

// "无" when categoryId is 0, else the category ("" when the group has none).
std::string categoryText(const ChatInfo& info);
// The period of autoDeleteMessage (days): "永不", "一天", ... "两年", else "未知".
std::string autoDeleteLabel(int days);
// The keyword, or "未设置".
std::string keywordText(const std::string& keyword);

// remarkOther's rows (key, value). Empty text: no rows. A text that is not a JSON array of
// objects with text members key and value: none (logged by the caller).
std::optional<std::vector<std::pair<std::string, std::string>>> remarkOtherRows(
    const std::string& remarkOther);

// The page's own address pattern (a scheme and "www." optional, a two-to-four lowercase
// letter ending, case-sensitive), with the ASCII word boundary after the ending so that an
// address directly followed by Chinese text still ends there. Concatenated, the pieces give
// back the text.
std::vector<ui::TextPiece> splitInfoLinks(const std::string& text);

}  // namespace chat
