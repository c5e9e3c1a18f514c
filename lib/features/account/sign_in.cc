#include "features/account/sign_in.h"

#include <exception>

#include "app/neighbours/address_book.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/account/current_user.h"

namespace account {

namespace {

ReopenFirstConversation& reopenSlot() {
  static ReopenFirstConversation slot;
  return slot;
}

core::Task<void> reopenFirst(core::Container* container) {
  if (!reopenSlot()) co_return;
  auto reopen = reopenSlot()(*container);
  co_await std::move(reopen);
}

core::Task<void> refreshUser(std::shared_ptr<CurrentUserHolder> holder) {
  try {
    auto refreshed = holder->refresh();
    co_await std::move(refreshed);
  } catch (const std::exception& e) {
    core::appLog(std::string("[account] loading the signed-in user failed: ") + e.what());
  }
}

}  // namespace

void setReopenFirstConversationSlot(ReopenFirstConversation slot) {
  reopenSlot() = std::move(slot);
}

void storeSignIn(const std::string& token, core::Container& container) {
  core::saveSessionToken(token);
  refreshUser(container.get(currentUserProvider)).detach();
}

void startSessionLoads(core::Container& container) {
  reopenFirst(&container).detach();
  app::reloadAddressBookCache().detach();
}

}  // namespace account
