// The local copy of a message the user sends, shown at once as the newest message of the
// chat while the send is under way (no send status yet). Main loop only.
#pragma once

#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/user.pb.h"
#include "features/composer/quoted_message.h"

namespace core {
class Container;
}

namespace composer {

// After the sender name of a quoted image or video.
inline constexpr char kMediaQuoteColon[] = "：";

// The signed-in user's message: their name in the group (or their nickname), avatar,
// membership and the group's tag groups; sendTime the current wall-clock time in seconds,
// as the list and its time formatter read it; sequence 0 (the list numbers it).
core::MessageItem buildLocalEcho(core::Container& container, std::string msgId,
                                 proto::ContentType contentType, proto::Content content,
                                 proto::ChatType chatType, const std::string& chatId,
                                 const proto::Instruction& instruction, std::string parentId);

// Each mentioned user's id once, in the order of their first mention.
std::vector<std::string> uniqueMentionIds(const std::vector<proto::User1>& mentions);

// The mentions as a failed send keeps them: only userId set.
std::vector<proto::User1> mentionIdsOnly(const std::vector<proto::User1>& mentions);

// The quote's fields of a sent content: `parent` is the preview, or the sender's name and
// "：" when the quote shows an image or a video.
void applyQuoteFields(const QuotedMessage& quote, proto::Content& content);

// The quote as a failed send keeps it, and back.
core::SendFailInfo::Quote failQuoteOf(const QuotedMessage& quote);
QuotedMessage quoteOfFail(const core::SendFailInfo::Quote& quote);

}  // namespace composer
