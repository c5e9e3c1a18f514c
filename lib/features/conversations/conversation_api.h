// The conversation endpoints the list calls.
#pragma once

#include <functional>
#include <string>

#include "core/async/task.h"
#include "core/proto/conversation.pb.h"
#include "core/store/response_cache.h"

namespace conversations {

// POST /v1/conversation/list through the response cache (key "getConversationList").
// Never throws: a failed request, an unreadable answer or an "unchanged" answer gives the
// stored response (an empty one when nothing is stored).
core::Task<proto::ConversationListResponse> getConversationList();

// The same round, handing the stored response to onStored before the request goes out (only
// when something is stored); the outcome says whether it ended in that stored response.
core::Task<core::CachedRound<proto::ConversationListResponse>> getConversationListCachedFirst(
    std::function<void(const proto::ConversationListResponse&)> onStored);

// POST /v1/conversation/sort-change {"userId": chatId}: moves the chat to the top of the
// server's order. The answer body; a failure is raised to the caller.
core::Task<std::string> changeConversationSort(std::string chatId);

// POST v1/conversation/dismiss-notification {"chatId": chatId}: clears the server's unread
// mark. The answer body; a failure is logged and gives "".
core::Task<std::string> dismissNotification(std::string chatId);

}  // namespace conversations
