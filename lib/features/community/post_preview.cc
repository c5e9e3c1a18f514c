/*
 * Turns a stored post body into one line of text, first joining the inserts if the body is rich
 * text and then dropping the line breaks.
 */
#include "features/community/post_preview.h"

#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace community {

namespace {

constexpr int kRichTextContentType = 3;

// Nothing replaces a break: "a\r\nb" becomes "ab".
std::string withoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string richTextInsertText(std::string_view content) {
  const nlohmann::json operations = core::parseJson(content);
  if (!operations.is_array()) return "";
  std::string out;
  for (const auto& operation : operations) {
    if (!operation.is_object()) continue;
    auto insert = operation.find("insert");
    // With inserts "Hi", an object and "\n", the result is "Hi\n"; the object is passed over.
    if (insert != operation.end() && insert->is_string()) out += insert->get_ref<const std::string&>();
  }
  return out;
}

std::string postPreviewText(std::string_view content, int contentType) {
  if (contentType == kRichTextContentType) return withoutLineBreaks(richTextInsertText(content));
  return withoutLineBreaks(content);
}

}  // namespace community
