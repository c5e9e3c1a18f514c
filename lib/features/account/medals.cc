#include "features/account/medals.h"

#include <exception>

#include "core/async/task.h"
#include "core/session/session.h"
#include "features/account/api.h"

namespace account {

namespace {

constexpr const char* kBetaMedalName = "内测用户";

bool gBetaTester = false;

core::Task<void> loadMedals() {
  const std::int64_t generation = core::sessionGeneration;
  try {
    auto request = medalList();
    proto::MedalListResponse answer = co_await std::move(request);
    // The last account's medals must not mark the next one.
    if (!core::isSessionCurrent(generation)) co_return;
    bool beta = false;
    for (const auto& medal : answer.medals()) {
      if (medal.name() == kBetaMedalName) beta = true;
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

}  // namespace account
