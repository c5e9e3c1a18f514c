/*
 * Checks whether a chat accepts a content type and sends typed text. A send shows the message in
 * the chat's list first and then posts it, with one msgId tying together the list item, the
 * pending record and the request. The helpers for the restriction, the chosen instruction and the
 * conversation order work on state held in the container.
 */
#include "features/composer/message_sender.h"

#include <utility>

#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_list.h"
#include "features/composer/send_answer.h"
#include "features/composer/send_chat_state.h"
#include "features/composer/send_local_echo.h"
#include "features/composer/send_message.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "ui/format/ids.h"

namespace composer {
namespace {

constexpr char kLimitSeparator = ',';

// Compares whole pieces, so type 1 does not match "10,11". For "1,10" and type 10, the first piece
// "1" fails, start moves to 2 and "10" matches. An empty list yields one empty piece and matches
// nothing.
bool listsType(const std::string& limits, proto::ContentType type) {
  const std::string number = std::to_string(static_cast<int>(type));
  std::size_t start = 0;
  while (true) {
    std::size_t end = limits.find(kLimitSeparator, start);
    std::string piece = limits.substr(start, end == std::string::npos ? end : end - start);
    if (piece == number) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

void clearSelectedInstruction(core::Container& container) {
  container.get(selectedInstructionProvider)->set(proto::Instruction{});
}

bool canSendContentType(core::Container& container, const std::string& chatId,
                        proto::ContentType type) {
  const chat::ChatInfo& info = chatInfoOf(container, chatId);
  if (!listsType(info.msgTypeLimit, type)) return true;
  return info.myLevel != 0;
}

bool checkSendAllowed(core::Container& container, const std::string& chatId,
                      proto::ContentType type) {
  if (canSendContentType(container, chatId, type)) return true;
  app::showToast(kContentTypeRestricted);
  return false;
}

void moveChatToTop(core::Container& container, const std::string& chatId) {
  auto list = container.get(conversations::conversationListProvider);
  list->moveConversationToTop(list->indexOfConversation(chatId));
  // Selects the open chat again, which need not be the chat that was moved; with none open the
  // selection is left alone.
  if (auto open = conversations::currentChat(container)) {
    container.get(conversations::selectedChatIdProvider)->set(open->chatId);
  }
}

void MessageSender::sendTextMessage(std::string text, proto::ChatType chatType, std::string chatId,
                                    proto::Instruction instruction,
                                    std::vector<proto::User1> mentions,
                                    proto::ContentType contentType, QuotedMessage quotedMessage) {
  // Both early returns come before the instruction is cleared, so a refused or empty send keeps
  // the user's choice. The restriction is checked first, so its toast appears even for empty text.
  if (!checkSendAllowed(container_, chatId, contentType)) return;
  if (text.empty()) return;
  clearSelectedInstruction(container_);

  std::string msgId = ui::compactUuid();
  proto::Content content;
  content.set_text(text);
  for (const auto& id : uniqueMentionIds(mentions)) content.add_at(id);
  content.set_posttitle(text);
  content.set_postcontent(text);
  applyQuoteFields(quotedMessage, content);

  auto list = container_.get(chat::messageListProvider, chatId);
  list->addSentMessage(buildLocalEcho(container_, msgId, contentType, content, chatType, chatId,
                                      instruction, quotedMessage.msgId));

  // Keeps the original inputs with the pending send, so that a failure has what it needs to offer
  // the message again.
  PendingSend pending = pendingSend(msgId, chatType, chatId);
  pending.failInfo.text = text;
  pending.failInfo.instruction = instruction;
  pending.failInfo.mentions = mentionIdsOnly(mentions);
  pending.failInfo.contentType = contentType;
  pending.failInfo.quotedMessage = failQuoteOf(quotedMessage);

  // The content is moved here, so the local echo above has to be built first.
  auto call = sendMessage(container_, msgId, chatType, chatId, instruction.id(), contentType,
                          std::move(content), quotedMessage.msgId, proto::MediaInfo{});
  finishSend(container_, std::move(pending), std::move(call));
}

}  // namespace composer
