#include "features/conversations/message_preview.h"

#include "core/text/plain_text.h"

namespace conversations {

namespace {

constexpr char kNonText[] = "非文本消息";

}  // namespace

std::string messagePreview(proto::ContentType type, const proto::Content& content,
                           PreviewSource source) {
  switch (type) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_TIP:
      return core::shortenText(content.text(), kPreviewTextLimit);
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
