// The risk warnings the server pushes for chats: chat id -> latest warning text. Starts
// empty after each sign-in and only grows until the next sign-out.
#pragma once

#include <map>
#include <string>

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace conversations {

struct RiskWarningState {
  std::map<std::string, std::string> warnings;
};

class RiskWarningNotifier : public core::Notifier<RiskWarningState> {
 public:
  RiskWarningNotifier();
  // warnings[chatId] := content, in a new state.
  void setRiskWarning(const std::string& chatId, const std::string& content);
};

extern const core::Provider<RiskWarningNotifier> riskWarningProvider;

}  // namespace conversations
