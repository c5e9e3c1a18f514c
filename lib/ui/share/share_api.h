// The share-link request of the share card.
#pragma once

#include <string>

#include "core/async/task.h"
#include "ui/share/share_text.h"

namespace ui {

// POST v1/share/create {chatId, chatType (number), chatName} on the JSON client; the
// answer body, or "" after logging the error.
core::Task<std::string> createShareLink(std::string chatId, ShareChatType type, std::string name);

}  // namespace ui
