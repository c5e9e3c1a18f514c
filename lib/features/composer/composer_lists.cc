/*
 * Fetches the instructions and menus of a group or bot chat and puts them into that chat's
 * notifiers. A group's answer carries both lists, while a bot has a request for each. The
 * notifiers are replaced only after an answer has arrived, so a request that throws leaves the
 * earlier content in place.
 */
#include "features/composer/composer_lists.h"

#include <utility>

#include "core/state/container.h"
#include "features/composer/composer_lists_api.h"

namespace composer {

namespace {

// Copies the items, so the lists do not depend on the answer, which ends with the coroutine.
template <class T>
std::vector<T> listOf(const google::protobuf::RepeatedPtrField<T>& items) {
  return {items.begin(), items.end()};
}

// One bot-list request fills both lists of a group: menus first, as for a bot chat.
core::Task<void> loadGroupLists(std::shared_ptr<InstructionListNotifier> instructions,
                                std::shared_ptr<MenuListNotifier> menus, std::string groupId) {
  auto call = getGroupBots(std::move(groupId));
  proto::GroupBotResponse answer = co_await std::move(call);
  menus->carryOverMenuStatus(listOf(answer.menu()));
  instructions->set(listOf(answer.instruction()));
}

}  // namespace

// The shared pointer keeps the notifier alive while the request runs. Chat types other than group
// and bot make no request and leave the list as it is.
core::Task<void> loadInstructions(std::shared_ptr<InstructionListNotifier> notifier,
                                  std::string chatId, proto::ChatType chatType) {
  if (chatType == proto::CT_GROUP) {
    auto call = getGroupBots(std::move(chatId));
    proto::GroupBotResponse answer = co_await std::move(call);
    notifier->set(listOf(answer.instruction()));
  } else if (chatType == proto::CT_BOT) {
    auto call = listInstructions(std::move(chatId));
    proto::InstructionListResponse answer = co_await std::move(call);
    notifier->set(listOf(answer.instructions()));
  }
}

core::Task<void> loadMenus(std::shared_ptr<MenuListNotifier> notifier, std::string chatId,
                           proto::ChatType chatType) {
  if (chatType == proto::CT_GROUP) {
    auto call = getGroupBots(std::move(chatId));
    proto::GroupBotResponse answer = co_await std::move(call);
    notifier->carryOverMenuStatus(listOf(answer.menu()));
  } else if (chatType == proto::CT_BOT) {
    auto call = listMenus(std::move(chatId));
    proto::MenuListResponse answer = co_await std::move(call);
    notifier->carryOverMenuStatus(listOf(answer.menus()));
  }
}

void loadInstructionsAndMenus(core::Container& container, const std::string& chatId,
                              proto::ChatType chatType) {
  // Returns before the container is asked for the two notifiers, which other chat types do not
  // need.
  if (chatType != proto::CT_GROUP && chatType != proto::CT_BOT) return;
  auto instructions = container.get(instructionListProvider, chatId);
  auto menus = container.get(menuListProvider, chatId);
  if (chatType == proto::CT_GROUP) {
    // One request serves both lists here; calling loadMenus and loadInstructions for a group would
    // fetch the same answer twice.
    loadGroupLists(std::move(instructions), std::move(menus), chatId).detach();
    return;
  }
  // A bot chat's failures end in the handler of detached tasks; the lists keep their content.
  loadMenus(std::move(menus), chatId, chatType).detach();
  // Runs independently of the menu request, so either list can arrive first and a failure of one
  // does not hold back the other.
  loadInstructions(std::move(instructions), chatId, chatType).detach();
}

}  // namespace composer
