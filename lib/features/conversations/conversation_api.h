// The conversation endpoints the list calls.
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"

namespace conversations {

// POST /v1/conversation/list through the response cache (key "getConversationList").
// Never throws: a failed request, an unreadable answer or an "unchanged" answer gives the
// stored response (an empty one when nothing is stored).
core::Task<proto::ConversationListResponse> getConversationList();

// POST /v1/conversation/sort-change {"userId": chatId}: moves the chat to the top of the
// server's order. The answer body; a failure is raised to the caller.
core::Task<std::string> changeConversationSort(std::string chatId);

// POST v1/conversation/dismiss-notification {"chatId": chatId}: clears the server's unread
// mark. The answer body; a failure is printed and gives "".
core::Task<std::string> dismissNotification(std::string chatId);

}  // namespace conversations
