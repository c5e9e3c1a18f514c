#include "features/account/medals.h"

#include <exception>

#include "core/async/task.h"
#include "features/account/api.h"

namespace account {

namespace {

constexpr const char* kBetaMedalName = "内测用户";

bool gBetaTester = false;

core::Task<void> loadMedals() {
  try {
    auto request = medalList();
    proto::MedalListResponse answer = co_await std::move(request);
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
