#include "features/account/medals.h"

#include <cstdint>
#include <exception>

#include "core/async/task.h"
#include "core/session/session.h"
#include "features/account/api.h"

namespace account {

namespace {

constexpr const char* kBetaMedalName = "内测用户";

bool gBetaTester = false;
// Numbers the fetches: overlapping fetches (a focus refresh during a reload) may answer out
// of order, and the older list must not overwrite the newer.
std::uint64_t gLatestMedalFetch = 0;

core::Task<void> loadMedals() {
  const std::int64_t generation = core::sessionGeneration;
  const std::uint64_t fetch = ++gLatestMedalFetch;
  try {
    auto request = medalList();
    proto::MedalListResponse answer = co_await std::move(request);
    // The last account's medals must not mark the next one.
    if (!core::isSessionCurrent(generation) || fetch != gLatestMedalFetch) co_return;
    bool beta = false;
    for (const auto& medal : answer.medals()) {
      if (medal.name() == kBetaMedalName) {
        beta = true;
        break;
      }
    }
    gBetaTester = beta;
  } catch (const std::exception&) {
    // Nothing is shown; the flag keeps its value.
  }
}

}  // namespace

void loadMyMedals() { loadMedals().detach(); }

bool isBetaTester() { return gBetaTester; }
void setBetaTester(bool on) { gBetaTester = on; }

void resetBetaTester() {
  gBetaTester = false;
  ++gLatestMedalFetch;
}

}  // namespace account
