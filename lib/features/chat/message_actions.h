// The operations behind the message menus and the multi-select bar on a message that is in
// a chat: recall (one or a batch), delete and edit, each with the question it asks and the
// handling of its answer. They act on the chat they were given, through the container, so
// they complete when the menu or the bar that started them is gone. Answers that arrive
// after a change of session are dropped. Main loop only.
//
//   chat::recallMessage(widget, container, chat, m.msgId, m.content.imageurl()).detach();
//   chat::deleteMessage(widget, container, chat, m.msgId).detach();
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/common.pb.h"
#include "core/proto/enums.pb.h"
#include "core/models/message_item.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

inline constexpr char kRecallTitle[] = "确认撤回此条消息?";
inline constexpr char kRecallText[] = "撤回后对方将看到“此消息已撤回”提示。";
inline constexpr char kBatchRecallTitle[] = "批量撤回消息";
inline constexpr char kDeleteTitle[] = "确认删除此条消息?";
inline constexpr char kDeleteText[] = "删除后将无法恢复，请谨慎操作。";
inline constexpr char kDeleteFailed[] = "删除失败";
inline constexpr char kCloseLabel[] = "关 闭";
inline constexpr char kConfirmLabel[] = "确 认";

// "共 N 条消息将被撤回，此操作不可撤销。"
std::string batchRecallText(std::size_t count);

// What a recall was asked for: the chat, the messages and their picture addresses (one
// entry per message, "" for none).
struct RecallRequest {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::vector<std::string> msgIds;
  std::vector<std::string> imageUrls;
};

// Where the service's answer to a recall goes: the message menus take a single recall's,
// the multi-select bar a batch's. Each fills its slot at start-up; an empty slot drops the
// answer.
struct RecallAnswerSlots {
  using Handler = std::function<void(core::Container&, const RecallRequest&,
                                     const proto::common::ThinResponse&)>;
  Handler applyRecallResult;
  Handler applyBatchRecallResult;
};

RecallAnswerSlots& recallAnswerSlots();

// Asks (kRecallTitle); on "确 认" recalls the message of `chat` and hands the answer to
// applyRecallResult. A failed request ends here, logged: nothing changes.
core::Task<void> recallMessage(Gtk::Widget& context, core::Container& container,
                               conversations::ConversationRow chat, std::string msgId,
                               std::string imageUrl = "");
// Asks (kBatchRecallTitle, batchRecallText); on "确 认" recalls the messages of `chat` at
// once and hands the answer to applyBatchRecallResult. `imageUrls` lines up with `msgIds`
// (missing entries count as ""). A failed request ends here, logged.
core::Task<void> recallSelectedMessages(Gtk::Widget& context, core::Container& container,
                                        conversations::ConversationRow chat,
                                        std::vector<std::string> msgIds,
                                        std::vector<std::string> imageUrls);

// Asks (kDeleteTitle); on "确 认" deletes the message and handles the answer.
core::Task<void> deleteMessage(Gtk::Widget& context, core::Container& container,
                               conversations::ConversationRow chat, std::string msgId,
                               std::string imageUrl = "");
// The HTML and Markdown menus' delete: no question, the same answer handling.
core::Task<void> deleteMessageWithoutAsking(core::Container& container,
                                            conversations::ConversationRow chat,
                                            std::string msgId);
// A delete's answer body: code 1 removes the message from the chat's list, evicts
// `imageUrl` when given and refreshes the conversations; another code toasts "删除失败";
// a body that is no JSON envelope (a failed request) does nothing.
core::Task<void> applyDeleteAnswer(core::Container& container, std::string chatId,
                                   std::string msgId, std::string imageUrl, std::string body);

// The edit dialog's submit: sends a copy of `message`'s content with `newText` as the
// chosen content type. On CS_SUCCESS the conversation shows the edit notice and the chat's
// list applies the edit; otherwise the header's message is toasted and nothing changes
// (the message keeps its text until the service took the edit).
core::Task<void> submitMessageEdit(core::Container& container, conversations::ConversationRow chat,
                                   core::MessageItem message, std::string newText,
                                   proto::ContentType contentType);

}  // namespace chat
