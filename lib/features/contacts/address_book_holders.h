// The address book as shared asynchronous holders of the app container, for screens that
// watch it, and the membership test built on them.
//
//   auto book = container.get(contacts::addressBookProvider);
//   contacts::AddressBookList entries = co_await book->future();  // loads on first use
#pragma once

#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace contacts {

using AddressBookHolder = core::AsyncValueHolder<std::vector<proto::AddressBookInfo>>;

// Every entry of the address book: the items' lists one after the other, in answer order.
extern const core::Provider<AddressBookHolder> addressBookProvider;
// The friends: the list of the last friend item of the answer; empty when it has none.
extern const core::Provider<AddressBookHolder> friendListProvider;

// Both holders load again: one that has been read reloads now (its watchers hear the new
// value), one that has not waits for its first use.
void invalidateAddressBookHolders(core::Container& container);

// True when the address book as last loaded holds an entry of `id`; false while it has
// never been loaded. Starts a reload of addressBookProvider either way, so a later call
// sees a fresh answer.
bool isInAddressBook(core::Container& container, const std::string& id);

// The session reset's step: both holders are discarded, and start anew at their next use.
void discardAddressBookHolders(core::Container& container);

}  // namespace contacts
