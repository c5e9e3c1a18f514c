// The message menu's extension points, filled at start-up by the parts that own them:
// - menusByType: the menus of the content types other than text, Markdown, HTML and post
//   (image, sticker, file, video, voice, form, call records), one table per type. A type without a
//   table opens no menu.
// - startMultiSelectWith: 多选, which selects the message and switches the chat page into
//   multi-select mode. Empty: the entry is offered and only logs.
// - setQuotedMessage: where 引用 puts the quote (the composer's quote of that chat).
// - shareListMenusByType / shareListTaps: the share picture's list's own menus and taps of
//   the types it draws itself (file, sticker), filled by the media menus; a type without an
//   entry there opens nothing and does nothing on a tap.
// Main loop only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

// The entry titles; an action is chosen by its entry's title.
inline constexpr char kMenuCopy[] = "复制";
inline constexpr char kMenuCopyAll[] = "复制全部";
inline constexpr char kMenuQuote[] = "引用";
inline constexpr char kMenuForward[] = "转发";
inline constexpr char kMenuMultiSelect[] = "多选";
inline constexpr char kMenuRecall[] = "撤回";
inline constexpr char kMenuDelete[] = "删除";
inline constexpr char kMenuEdit[] = "编辑";

// What a menu sees of its message when it opens, and what the chosen entry acts with.
struct MessageMenuContext {
  core::Container* container = nullptr;
  Gtk::Widget* anchor = nullptr;  // the bubble: dialogs open over its window
  conversations::ConversationRow chat;
  int myLevel = 0;  // the user's level in the chat's information
  core::MessageItem message;
  // The bubble's copy of its current selection (empty when the bubble has none).
  std::function<void()> copySelection;
};

// One content type's menu: its entries in menu order, and the action of a chosen title.
struct TypeMessageMenu {
  std::function<std::vector<std::string>(const core::MessageItem& message,
                                         proto::ChatType chatType, int myLevel)>
      entries;
  std::function<void(const MessageMenuContext& context, const std::string& title)> onSelected;
};

// What 引用 sets: `preview` is the sender's name, ": " and the quoted text.
struct QuoteRequest {
  std::string msgId;
  std::string preview;
  std::string imageName;
  std::string senderName;
  std::string imageUrl;
  std::string videoUrl;
  std::int64_t videoDuration = 0;
};

struct MessageMenuSlots {
  std::map<proto::ContentType, TypeMessageMenu> menusByType;
  std::function<void(core::Container& container, const core::MessageItem& message)>
      startMultiSelectWith;
  std::function<void(core::Container& container, const std::string& chatId,
                     const QuoteRequest& quote)>
      setQuotedMessage;
  std::map<proto::ContentType, TypeMessageMenu> shareListMenusByType;
  std::map<proto::ContentType, std::function<void(const MessageMenuContext& context)>>
      shareListTaps;
};

MessageMenuSlots& messageMenuSlots();

}  // namespace chat
