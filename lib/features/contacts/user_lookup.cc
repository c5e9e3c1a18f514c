/*
 * Merges lookups of the same user into one request and keeps its outcome for a short time.
 * lookUpUser() answers from a kept outcome or adds a waiter to the user's entry, starting
 * runLookup() if none is running; runLookup() then stores the outcome and answers the waiters. The
 * entries live in one static map without a lock, which is why everything must stay on the main
 * loop.
 */
#include "features/contacts/user_lookup.h"

#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/clock.h"
#include "core/async/completer.h"
#include "core/models/shared_requests.h"
#include "core/proto/user.pb.h"
#include "core/session/session.h"

namespace contacts {

namespace {

struct Lookup {
  bool running = false;
  std::vector<core::Completer<proto::UserGetResponse>> waiters;
  // The last outcome and when it came; absent while none is kept.
  std::optional<core::Clock::time_point> answeredAt;
  // The session the outcome belongs to; an outcome of another session is not reused.
  std::int64_t generation = 0;
  proto::UserGetResponse answer;
  std::exception_ptr failure;
};

std::map<std::string, Lookup>& lookups() {
  static std::map<std::string, Lookup> all;
  return all;
}

core::Task<void> runLookup(std::string userId) {
  // Taken before the request, so that an answer arriving after a session change is recognised as
  // old.
  const std::int64_t generation = core::sessionGeneration;
  proto::UserGetResponse answer;
  std::exception_ptr failure;
  try {
    auto request = core::getUser(userId);
    answer = co_await std::move(request);
  } catch (...) {
    failure = std::current_exception();
  }
  auto it = lookups().find(userId);
  if (it == lookups().end()) co_return;
  Lookup& lookup = it->second;
  // The waiters are moved out first: the entry may be erased below, and a resumed caller may look
  // the same user up again and change the map.
  auto waiters = std::move(lookup.waiters);
  lookup.waiters.clear();
  lookup.running = false;
  if (core::isSessionCurrent(generation)) {
    lookup.answeredAt = core::clock().now();
    lookup.generation = generation;
    lookup.answer = answer;
    lookup.failure = failure;
  } else {
    // From here on `lookup` is dangling; the waiters are still answered from the local copies.
    lookups().erase(it);
  }
  for (auto& waiter : waiters) {
    if (failure) {
      waiter.fail(failure);
    } else {
      waiter.complete(answer);
    }
  }
}

}  // namespace

core::Task<proto::UserGetResponse> lookUpUser(std::string userId) {
  Lookup& lookup = lookups()[userId];
  if (!lookup.running && lookup.answeredAt && core::isSessionCurrent(lookup.generation) &&
      core::clock().now() - *lookup.answeredAt < kUserLookupReuse) {
    if (lookup.failure) std::rethrow_exception(lookup.failure);
    co_return lookup.answer;
  }
  core::Completer<proto::UserGetResponse> done;
  auto finished = done.task();
  // The waiter is queued and `running` set before the request starts, so that an outcome that
  // comes at once finds both. `lookup` is not touched after that, since runLookup() may erase it.
  lookup.waiters.push_back(std::move(done));
  if (!lookup.running) {
    lookup.running = true;
    runLookup(userId).detach();
  }
  co_return co_await std::move(finished);
}

void forgetUserLookups() {
  // Running entries stay because they hold the waiters; runLookup() would find no entry to answer
  // otherwise.
  std::erase_if(lookups(), [](const auto& entry) { return !entry.second.running; });
  for (auto& [id, lookup] : lookups()) lookup.answeredAt.reset();
}

}  // namespace contacts
