#include "app/nav/session_reset.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/nav/session_reset_steps.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace app {

namespace {

struct StagedStep {
  SessionResetStage stage;
  SessionResetStep step;
};

std::vector<StagedStep>& steps() {
  static std::vector<StagedStep> all = [] {
    std::vector<StagedStep> first;
    for (auto& [stage, step] : shellSessionResetSteps()) first.push_back({stage, std::move(step)});
    return first;
  }();
  return all;
}

}  // namespace

SessionResetNotifier::SessionResetNotifier(core::Container& container)
    : Notifier(false, "session reset disposed"), container_(container) {}

const core::Provider<SessionResetNotifier> sessionResetProvider{
    "sessionResetProvider",
    [](core::Container& c) { return core::makeHolder<SessionResetNotifier>(c); }};

void addSessionResetStep(SessionResetStage stage, SessionResetStep step) {
  auto& all = steps();
  // Keep the list sorted by stage; a new step goes after the others of its stage.
  auto at = std::upper_bound(all.begin(), all.end(), stage,
                             [](SessionResetStage s, const StagedStep& e) { return s < e.stage; });
  all.insert(at, StagedStep{stage, std::move(step)});
}

void resetSessionProviders(SessionResetNotifier& notifier) {
  // A copy: a step may add steps (a holder made during the reset), which must not disturb
  // this run.
  const std::vector<StagedStep> run = steps();
  for (const auto& entry : run) entry.step(notifier.container());
  if (auto left = sessionStateLeft(notifier.container()); !left.empty()) {
    std::string names;
    for (const auto& name : left) names += (names.empty() ? "" : ", ") + name;
    core::appLog("session reset left " + names);
  }
}

const std::vector<std::string_view>& holdersThatOutliveASession() {
  static const std::vector<std::string_view> names = {
      // Navigation and the history mark.
      "selectTabProvider",
      "homeCoverProvider",
      "homeCoverArgsProvider",
      "currentChatIdProvider",
      "homeOverlayProvider",
      // Settings of this device.
      "themeModeProvider",
      "grayModeProvider",
      "teenageModeProvider",
      "draftSyncProvider",
      "messageNoticeProvider",
      // The app's own services.
      "sessionResetProvider",
      "linkOpenerProvider",
  };
  return names;
}

std::vector<std::string> sessionStateLeft(const core::Container& container) {
  const auto& kept = holdersThatOutliveASession();
  std::vector<std::string> left;
  for (const auto& name : container.heldNames()) {
    if (std::find(kept.begin(), kept.end(), name) == kept.end()) left.push_back(name);
  }
  return left;
}

}  // namespace app
