// Lookups of users who may not be in the address book, for pushes from them: a burst of
// pushes from one sender asked the server about that sender once per push.
//
//   proto::UserGetResponse answer = co_await contacts::lookUpUser(senderId);
//
// One request per user on its way serves every caller. Its outcome (the answer whatever
// its header says, or the request's failure, raised again) is given to later callers
// without a request for kUserLookupReuse, so a sender the server does not describe is asked
// about once per that time, not once per push. Outcomes of a session that ended are not
// kept. Main loop only.
#pragma once

#include <chrono>
#include <string>

#include "core/async/task.h"

namespace proto {
class UserGetResponse;
}

namespace contacts {

inline constexpr auto kUserLookupReuse = std::chrono::seconds(30);

core::Task<proto::UserGetResponse> lookUpUser(std::string userId);

// Forgets every kept outcome (the session reset); lookups on their way still answer their
// callers.
void forgetUserLookups();

}  // namespace contacts
