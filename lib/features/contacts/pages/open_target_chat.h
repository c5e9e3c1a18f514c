// Opens a chat by id from the contacts pages (the home tab, the conversation found or
// loaded). Not waited for; a failure is logged.
#pragma once

#include <string>

namespace core {
class Container;
}

namespace contacts {

void openTargetChat(core::Container& container, const std::string& chatId);

}  // namespace contacts
