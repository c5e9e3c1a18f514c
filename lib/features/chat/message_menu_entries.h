// The message menu's rules without widgets: which entries the text, Markdown, HTML and post
// menus offer, what 引用 quotes and what 复制全部 copies, by content type.
//
//   auto titles = chat::messageMenuEntries(message, chat->chatType, info.myLevel);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"

namespace chat {

// A group chat in which the user's level is above 0.
bool isGroupModerator(proto::ChatType chatType, int myLevel);
// 撤回 for the user's own message, and for anybody's when the user moderates the group.
bool mayRecall(const core::MessageItem& message, proto::ChatType chatType, int myLevel);

// The entries of a text, Markdown, HTML or post message in menu order; none for any other
// type (their menus come through messageMenuSlots().menusByType).
std::vector<std::string> messageMenuEntries(const core::MessageItem& message,
                                            proto::ChatType chatType, int myLevel);

// What 引用 takes of a message; the sender's name is always its nickname.
struct MenuQuote {
  std::string text;
  std::string imageName;
  std::string imageUrl;
  std::string videoUrl;
  std::int64_t videoDuration = 0;
};
MenuQuote menuQuoteOf(const core::MessageItem& message);

// What 复制全部 copies: the text of text, Markdown and HTML messages, a post's content, a
// form's JSON; "" for other types.
std::string copyAllTextOf(const core::MessageItem& message);

}  // namespace chat
