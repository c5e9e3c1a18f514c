/*
 * Supplies two asynchronous holders that both fetch the address book through addressBookListApi
 * but flatten its answer differently. Invalidation reloads just the holders that have been read,
 * while the membership test answers from the value already held and starts a reload for later
 * callers. These refreshes are detached, so no function here waits for one.
 */
#include "features/contacts/address_book_holders.h"

#include <algorithm>
#include <utility>

#include "core/state/container.h"
#include "features/contacts/api.h"

namespace contacts {

namespace {

using Entries = std::vector<proto::AddressBookInfo>;

core::Task<Entries> loadAllEntries() {
  auto fetch = addressBookListApi();
  proto::AddressBookResponse answer = co_await std::move(fetch);
  Entries all;
  for (const auto& item : answer.list()) {
    all.insert(all.end(), item.list().begin(), item.list().end());
  }
  co_return all;
}

core::Task<Entries> loadFriends() {
  auto fetch = addressBookListApi();
  proto::AddressBookResponse answer = co_await std::move(fetch);
  Entries friends;
  for (const auto& item : answer.list()) {
    // assign drops what an earlier friend item gave, so the last one wins; loadAllEntries appends
    // instead and keeps the entries of all items.
    if (item.chattype() == proto::CT_P2P) friends.assign(item.list().begin(), item.list().end());
  }
  co_return friends;
}

// Reloads a holder that has been read; leaves an unread or absent one for its first use.
void reloadIfRead(core::Container& container, const core::Provider<AddressBookHolder>& provider) {
  if (!container.contains(provider.name())) return;
  auto holder = container.get(provider);
  if (holder->state().phase == core::AsyncPhase::notRead) return;
  holder->refresh().detach();
}

}  // namespace

const core::Provider<AddressBookHolder> addressBookProvider{
    "addressBookProvider",
    [](core::Container&) { return core::makeHolder<AddressBookHolder>(&loadAllEntries); }};

const core::Provider<AddressBookHolder> friendListProvider{
    "friendListProvider",
    [](core::Container&) { return core::makeHolder<AddressBookHolder>(&loadFriends); }};

void invalidateAddressBookHolders(core::Container& container) {
  reloadIfRead(container, friendListProvider);
  reloadIfRead(container, addressBookProvider);
}

bool isInAddressBook(core::Container& container, const std::string& id) {
  auto holder = container.get(addressBookProvider);
  // The answer is the list held before this call's reload.
  const std::optional<Entries> before = holder->state().value;
  holder->refresh().detach();
  // before is a copy, so the refresh cannot change it. With nothing loaded yet the first call
  // gives false even for an id that is in the book; a call after a successful reload finds it.
  if (!before) return false;
  return std::any_of(before->begin(), before->end(),
                     [&](const proto::AddressBookInfo& entry) { return entry.id() == id; });
}

void discardAddressBookHolders(core::Container& container) {
  container.discard({friendListProvider.name(), addressBookProvider.name()});
}

}  // namespace contacts
