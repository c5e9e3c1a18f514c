/*
 * Holds the address book in one static snapshot of five shared containers, which the accessors
 * hand out as shared pointers to const data. A reload fetches the answer, checks that the session
 * is still the one that asked, and passes it to the rebuild, which fills local containers first
 * and swaps them in with one assignment. No lock guards the snapshot, so callers must stay on one
 * thread.
 */
#include "features/contacts/address_book_cache.h"

#include <cstdint>
#include <utility>

#include "core/proto/conversation.pb.h"
#include "core/session/session.h"
#include "features/contacts/api.h"

namespace contacts {

namespace {

// Each pointer starts at an empty container, so a reader can dereference it without a null test
// before the first load and after a clear.
struct Snapshot {
  std::shared_ptr<const AddressBookList> friends = std::make_shared<const AddressBookList>();
  std::shared_ptr<const AddressBookList> groups = std::make_shared<const AddressBookList>();
  std::shared_ptr<const AddressBookList> bots = std::make_shared<const AddressBookList>();
  std::shared_ptr<const AddressBookMap> friendsById = std::make_shared<const AddressBookMap>();
  std::shared_ptr<const AddressBookMap> groupsById = std::make_shared<const AddressBookMap>();
};

Snapshot& current() {
  static Snapshot snapshot;
  return snapshot;
}

AddressBookList entriesOf(const proto::AddressBookItem& item) {
  return AddressBookList(item.list().begin(), item.list().end());
}

void collect(const proto::AddressBookItem& item, AddressBookMap& into) {
  for (const auto& entry : item.list()) into.insert_or_assign(entry.id(), entry);
}

}  // namespace

std::shared_ptr<const AddressBookList> cachedFriends() { return current().friends; }
std::shared_ptr<const AddressBookList> cachedGroups() { return current().groups; }
std::shared_ptr<const AddressBookList> cachedBots() { return current().bots; }
std::shared_ptr<const AddressBookMap> friendsById() { return current().friendsById; }
std::shared_ptr<const AddressBookMap> groupsById() { return current().groupsById; }

void rebuildAddressBookCache(const proto::AddressBookResponse& answer) {
  AddressBookList friends;
  AddressBookList groups;
  AddressBookList bots;
  AddressBookMap friendMap;
  AddressBookMap groupMap;
  for (const auto& item : answer.list()) {
    switch (item.chattype()) {
      case proto::CT_P2P:
        // The list is replaced but the map accumulates: with two CT_P2P items holding {a} and {b},
        // friends ends as {b} while friendMap holds both a and b.
        friends = entriesOf(item);
        collect(item, friendMap);
        break;
      case proto::CT_GROUP:
        groups = entriesOf(item);
        collect(item, groupMap);
        break;
      case proto::CT_BOT:
        bots = entriesOf(item);
        break;
      default:
        break;
    }
  }
  Snapshot next;
  next.friends = std::make_shared<const AddressBookList>(std::move(friends));
  next.groups = std::make_shared<const AddressBookList>(std::move(groups));
  next.bots = std::make_shared<const AddressBookList>(std::move(bots));
  next.friendsById = std::make_shared<const AddressBookMap>(std::move(friendMap));
  next.groupsById = std::make_shared<const AddressBookMap>(std::move(groupMap));
  current() = std::move(next);
}

core::Task<void> reloadAddressBookCache() {
  // Taken before the request starts, so that a session change during the wait shows as a different
  // number.
  const std::int64_t generation = core::sessionGeneration;
  auto fetch = addressBookListApi();
  proto::AddressBookResponse answer = co_await std::move(fetch);
  if (core::sessionGeneration != generation) co_return;
  rebuildAddressBookCache(answer);
}

// Pointers handed out earlier still show the old entries; only later accessor calls see the empty
// containers.
void clearAddressBookCache() { current() = Snapshot(); }

}  // namespace contacts
