/*
 * Decides, without touching widgets or state, what a message's menu offers and what quoting or
 * copying takes from the message. The functions depend only on their arguments, and the order in
 * which entries are pushed is the order of the list. The recall rule here is also used by the
 * media menus, so a change to it reaches them too.
 */
#include "features/chat/message_menu_entries.h"

#include "features/chat/message_menu_slots.h"

namespace chat {

namespace {

// A message counts as the user's own by the side it is shown on.
constexpr char kMenuOwnSide[] = "right";

bool ownMessage(const core::MessageItem& message) { return message.position == kMenuOwnSide; }

}  // namespace

bool isGroupModerator(proto::ChatType chatType, int myLevel) {
  // Both parts are needed: level 2 outside a group gives no rights, nor does level 0 in a group.
  return chatType == proto::CT_GROUP && myLevel > 0;
}

bool mayRecall(const core::MessageItem& message, proto::ChatType chatType, int myLevel) {
  return ownMessage(message) || isGroupModerator(chatType, myLevel);
}

std::vector<std::string> messageMenuEntries(const core::MessageItem& message,
                                            proto::ChatType chatType, int myLevel) {
  const bool own = ownMessage(message);
  std::vector<std::string> entries;
  switch (message.contentType) {
    case proto::CONTENT_TYPE_TEXT:
      entries = {kMenuCopy, kMenuCopyAll, kMenuQuote, kMenuForward, kMenuMultiSelect};
      if (own) {
        entries.push_back(kMenuDelete);
        // An own text message that names an instruction can't be edited.
        if (message.instruction.name.empty()) entries.push_back(kMenuEdit);
        // Text has its own recall rule instead of mayRecall: an own text in a bot chat ends with
        // 删除 and 编辑 only, while in other chats 撤回 follows them.
        if (chatType != proto::CT_BOT) entries.push_back(kMenuRecall);
      } else {
        // For another person's message 撤回 comes before 删除, the reverse of the own-message order
        // above.
        if (isGroupModerator(chatType, myLevel)) entries.push_back(kMenuRecall);
        entries.push_back(kMenuDelete);
      }
      break;
    case proto::CONTENT_TYPE_MARKDOWN:
    case proto::CONTENT_TYPE_HTML:
      entries = {kMenuCopy, kMenuCopyAll, kMenuQuote, kMenuForward, kMenuMultiSelect};
      if (own) entries.push_back(kMenuEdit);
      // No exception for bot chats here: an own Markdown or HTML message can be recalled in any
      // chat.
      if (mayRecall(message, chatType, myLevel)) entries.push_back(kMenuRecall);
      entries.push_back(kMenuDelete);
      break;
    case proto::CONTENT_TYPE_POST:
      entries = {kMenuCopyAll, kMenuQuote, kMenuForward, kMenuMultiSelect};
      if (mayRecall(message, chatType, myLevel)) entries.push_back(kMenuRecall);
      entries.push_back(kMenuDelete);
      break;
    default:
      break;
  }
  return entries;
}

// Types without a readable text get a fixed label; pictures, stickers and videos add their
// address. Types not listed give an empty quote.
MenuQuote menuQuoteOf(const core::MessageItem& message) {
  const proto::Content& c = message.content;
  MenuQuote quote;
  switch (message.contentType) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_MARKDOWN:
      quote.text = c.text();
      break;
    case proto::CONTENT_TYPE_HTML:
      quote.text = "HTML消息";
      break;
    case proto::CONTENT_TYPE_IMAGE:
      quote.text = "图片消息";
      quote.imageName = c.imagename();
      // Copied as it stands and possibly a path of this device; quoteFromMenu replaces such a path
      // before the quote is set.
      quote.imageUrl = c.imageurl();
      break;
    case proto::CONTENT_TYPE_EXPRESSION:
      quote.text = "表情消息";
      quote.imageName = c.imagename();
      quote.imageUrl = c.imageurl();
      break;
    case proto::CONTENT_TYPE_POST:
      quote.text = c.postcontent();
      break;
    case proto::CONTENT_TYPE_FILE:
      quote.text = c.filename();
      break;
    case proto::CONTENT_TYPE_FORM:
      quote.text = c.formjson();
      break;
    case proto::CONTENT_TYPE_VIDEO:
      quote.text = "视频消息";
      quote.videoUrl = c.videourl();
      quote.videoDuration = c.videoduration();
      break;
    case proto::CONTENT_TYPE_AUDIO:
      // A duration of 7 becomes "7 ''".
      quote.text = std::to_string(c.audioduration()) + " ''";
      break;
    default:
      break;
  }
  return quote;
}

std::string copyAllTextOf(const core::MessageItem& message) {
  switch (message.contentType) {
    case proto::CONTENT_TYPE_TEXT:
    case proto::CONTENT_TYPE_MARKDOWN:
    case proto::CONTENT_TYPE_HTML:
      return message.content.text();
    case proto::CONTENT_TYPE_POST:
      return message.content.postcontent();
    case proto::CONTENT_TYPE_FORM:
      return message.content.formjson();
    default:
      return {};
  }
}

}  // namespace chat
