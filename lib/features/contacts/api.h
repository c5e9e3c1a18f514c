// The contacts requests.
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace proto {
class AddressBookResponse;
}

namespace contacts {

// The address book through the response cache: the stored answer when the server reports
// it unchanged or cannot be reached, else the new answer (then stored). Never throws.
core::Task<proto::AddressBookResponse> addressBookListApi();

// Leaves a chat of the user's: deletes a friend (CT_P2P), leaves a group (CT_GROUP) or removes
// a bot (CT_BOT). POST v1/friend/delete-friend {chatId, chatType (number)}; the answer's body
// text, or "" after a failed request (logged).
core::Task<std::string> deleteFriend(std::string chatId, proto::ChatType chatType);

}  // namespace contacts
