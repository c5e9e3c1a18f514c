// What the message menu's entries do. Each runs against the chat and the message the menu
// opened on; requests keep running after the menu is gone and apply their answers to the
// chat's message list and to the conversation list. Main loop only.
//
//   chat::runMenuEntry(context, chat::kMenuQuote);
#pragma once

#include <cstdint>
#include <string>

#include "core/proto/common.pb.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_menu_slots.h"

namespace core {
class Container;
}

namespace chat {

// The entry `title` of the message's menu: the text, Markdown, HTML and post actions here,
// any other type through its table in messageMenuSlots(). Unknown titles do nothing.
void runMenuEntry(const MessageMenuContext& context, const std::string& title);

// The entries every type's menu shares: 复制全部, 引用, 转发, 多选, 撤回 and 删除 (with its
// question). `imageUrl`: a picture to forget after a recall or delete. False for another
// title, which is left to the caller.
bool runSharedMenuEntry(const MessageMenuContext& context, const std::string& title,
                        const std::string& imageUrl = "");

// 引用: the quote of the open chat becomes this message ("senderName: text" as its preview).
// Nothing without an open chat or a quote holder.
void setQuotedMessage(core::Container& container, const std::string& msgId,
                      const std::string& text, const std::string& senderName,
                      const std::string& imageName, const std::string& imageUrl,
                      const std::string& videoUrl, std::int64_t videoDuration);

// 多选: through messageMenuSlots().startMultiSelectWith; logs when nobody fills it.
void startMultiSelectWith(core::Container& container, const core::MessageItem& message);

// The service's answer to the recall of one message: a refusal toasts its message and
// changes nothing; a success marks the message (and the replies quoting it) recalled now,
// shows "你撤回了一条消息" in the conversation list and forgets the picture that came with
// the request.
void applyRecallResult(core::Container& container, const RecallRequest& request,
                       const proto::common::ThinResponse& answer);

// Start-up: the bubbles' and rows' menus, and the recall answer.
void installMessageMenus();

}  // namespace chat
