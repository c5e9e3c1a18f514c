// Loading a chat's instruction and menu lists. A bot chat asks for its bot's lists (the
// chat id is the bot id), a group for the lists of all its bots in one request, other
// chats for nothing. Loads are neither cancelled nor serialised: the last answer wins.
// Main loop only.
#pragma once

#include <memory>
#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"
#include "features/composer/instruction_list.h"
#include "features/composer/menu_list.h"

namespace core {
class Container;
}

namespace composer {

// Started when a chat is opened; returns at once. A group makes one bot-list request that
// fills both lists; a bot chat loads its menus and then its instructions.
void loadInstructionsAndMenus(core::Container& container, const std::string& chatId,
                              proto::ChatType chatType);

// A bot chat's failure reaches the caller (the list keeps what it held); a group's failed
// request empties the list.
core::Task<void> loadInstructions(std::shared_ptr<InstructionListNotifier> notifier,
                                  std::string chatId, proto::ChatType chatType);
core::Task<void> loadMenus(std::shared_ptr<MenuListNotifier> notifier, std::string chatId,
                           proto::ChatType chatType);

// Fills the chat-opening slot and adds the lists and quotes to the sign-out reset.
void installComposerLists();

}  // namespace composer
