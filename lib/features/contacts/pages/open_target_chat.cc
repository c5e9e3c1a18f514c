/*
 * Starts opening a chat as a detached task, so the caller returns without waiting and sees no
 * exception.
 */
#include "features/contacts/pages/open_target_chat.h"

#include <exception>

#include "core/async/task.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/conversations/current_chat.h"

namespace contacts {

namespace {

// Takes chatId by value, since the detached task can outlive the caller's string; the container is
// a reference and must outlive the task.
core::Task<void> runOpen(core::Container& container, std::string chatId) {
  try {
    auto opening = container.get(conversations::currentChatProvider)->openChatById(chatId);
    co_await std::move(opening);
  } catch (const std::exception& e) {
    core::appLog(std::string("[contacts] open chat failed: ") + e.what());
  }
}

}  // namespace

void openTargetChat(core::Container& container, const std::string& chatId) {
  runOpen(container, chatId).detach();
}

}  // namespace contacts
