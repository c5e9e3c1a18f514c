// The process-wide address-book containers: the user's friends, joined groups and bots as
// the last rebuild found them. Each accessor returns the current snapshot; a rebuild replaces
// the whole object, so a reader that keeps one keeps a consistent (possibly old) view.
// Main loop only.
//
//   co_await contacts::reloadAddressBookCache();
//   for (const auto& friendInfo : *contacts::cachedFriends()) ...
//   auto friends = contacts::friendsById();
//   if (auto it = friends->find(userId); it != friends->end()) ...
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace proto {
class AddressBookInfo;
class AddressBookResponse;
}  // namespace proto

namespace contacts {

using AddressBookList = std::vector<proto::AddressBookInfo>;
using AddressBookMap = std::map<std::string, proto::AddressBookInfo>;

// In server order: the list of the last item of each chat type.
std::shared_ptr<const AddressBookList> cachedFriends();
std::shared_ptr<const AddressBookList> cachedGroups();
std::shared_ptr<const AddressBookList> cachedBots();
// id -> entry over every friend (group) item; a later entry of one id wins.
std::shared_ptr<const AddressBookMap> friendsById();
std::shared_ptr<const AddressBookMap> groupsById();

// Fetches the address book (addressBookListApi) and rebuilds all five containers from it;
// until the answer arrives readers see the previous ones. An answer that arrives after the
// session changed is dropped: it belongs to the account that signed out.
core::Task<void> reloadAddressBookCache();

// Rebuilds the containers from `answer` (what the reload does with its answer).
void rebuildAddressBookCache(const proto::AddressBookResponse& answer);

// Sign-out: all five containers become empty, so the next account sees none of these.
void clearAddressBookCache();

}  // namespace contacts
