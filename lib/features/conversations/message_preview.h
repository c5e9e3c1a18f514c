// The preview text a conversation row shows for its last message, and the preview update
// after the user sent a message. Main loop only.
#pragma once

#include <cstddef>
#include <string>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"

namespace core {
class Container;
}

namespace conversations {

// Who builds the preview: a received push or the user's own send (they differ for A2UI).
enum class PreviewSource { push, send };

// A row shows one line: a longer text is shortened to this many characters.
inline constexpr std::size_t kPreviewTextLimit = 100;

// The preview text of a message by its content type ("图片消息", ...; text and tips show their
// text, shortened to kPreviewTextLimit; unknown types "非文本消息").
std::string messagePreview(proto::ContentType type, const proto::Content& content,
                           PreviewSource source);

// After the user sent a message: the row's preview, in a group prefixed with the user's
// name in that group (else the nickname) and ":" with no blank; no mention, no record.
void updatePreviewAfterSend(core::Container& container, const core::MessageItem& item,
                            proto::ChatType chatType, const std::string& chatId);

}  // namespace conversations
