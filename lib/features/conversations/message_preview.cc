#include "features/conversations/message_preview.h"

#include <glib.h>

namespace conversations {

namespace {

constexpr char kNonText[] = "非文本消息";
constexpr char kEllipsis[] = "…";

}  // namespace

std::string shortenText(const std::string& text, std::size_t limit) {
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (std::size_t n = 0; n < limit && p < end; ++n) p = g_utf8_next_char(p);
  if (p >= end) return text;
  return std::string(text.c_str(), p) + kEllipsis;
}

std::string messagePreview(proto::ContentType type, const proto::Content& content,
                           PreviewSource source) {
  switch (type) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_TIP:
      return shortenText(content.text(), kPreviewTextLimit);
    case proto::CONTENT_TYPE_IMAGE:
      return "图片消息";
    case proto::CONTENT_TYPE_MARKDOWN:
      return "Markdown消息";
    case proto::CONTENT_TYPE_FILE:
      return "文件消息";
    case proto::CONTENT_TYPE_FORM:
      return "表单消息";
    case proto::CONTENT_TYPE_POST:
      return "文章消息";
    case proto::CONTENT_TYPE_EXPRESSION:
      return "表情消息";
    case proto::CONTENT_TYPE_HTML:
      return "HTML消息";
    case proto::CONTENT_TYPE_VIDEO:
      return "视频消息";
    case proto::CONTENT_TYPE_AUDIO:
      return "语音消息";
    case proto::CONTENT_TYPE_LIVE_VIDEO:
      return "视频通话消息";
    case proto::CONTENT_TYPE_LIVE_AUDIO:
      return "语音通话消息";
    case proto::CONTENT_TYPE_A2UI:
      // The sending side has no preview of its own for these cards.
      return source == PreviewSource::push ? "A2UI消息" : kNonText;
    default:
      return kNonText;
  }
}

}  // namespace conversations
