#include "features/conversations/risk_warning.h"

#include <utility>

namespace conversations {

RiskWarningNotifier::RiskWarningNotifier()
    : Notifier(RiskWarningState{}, "risk warnings disposed") {}

void RiskWarningNotifier::setRiskWarning(const std::string& chatId, const std::string& content) {
  RiskWarningState next = state();
  next.warnings[chatId] = content;
  setState(std::move(next));
}

const core::Provider<RiskWarningNotifier> riskWarningProvider{
    "riskWarningProvider",
    [](core::Container&) { return core::makeHolder<RiskWarningNotifier>(); }};

}  // namespace conversations
