// The contacts requests.
#pragma once

#include "core/async/task.h"

namespace proto {
class AddressBookResponse;
}

namespace contacts {

// The address book through the response cache: the stored answer when the server reports
// it unchanged or cannot be reached, else the new answer (then stored). Never throws.
core::Task<proto::AddressBookResponse> addressBookListApi();

}  // namespace contacts
