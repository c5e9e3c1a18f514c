// The functions of the basic catalog and the values that call them: a bound value may be a
// literal, {"path": ...} or {"call": name, "args": {...}} whose arguments are bound values
// in turn. Checks of input components are lists of {"condition", "message"}.
//
//   std::vector<std::string> reads;
//   auto v = a2ui::evaluateValue(def["text"], model, context, &reads);   // bind to `reads`
//   auto check = a2ui::runChecks(def, model, context, &reads);
//   if (!check.ok) showError(check.message);
//
// Agent-given patterns run on a matcher with time and stack limits: a pattern that does not
// compile, or a match that hits a limit, fails and is logged without the value. Nothing
// throws. Main loop only.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/data_model.h"

namespace a2ui {

// The absolute data paths a value read.
using ReadPaths = std::vector<std::string>;

bool isFunctionCall(const nlohmann::json& value);

// A bound value: a literal as it is, a path's value (null when absent), a call's result
// (null when the call is unknown or fails; failures are logged).
nlohmann::json evaluateValue(const nlohmann::json& value, const DataModel& model,
                             const std::string& context, ReadPaths* reads = nullptr);

// A function of the catalog on arguments already evaluated.
nlohmann::json callFunction(const std::string& name, const nlohmann::json& args,
                            const DataModel& model, const std::string& context,
                            ReadPaths* reads = nullptr);

// Whether `pattern` finds a match in `value`; false when it does not compile or the match
// runs out of time or stack.
bool limitedRegexFind(const std::string& pattern, const std::string& value);

struct CheckResult {
  bool ok = true;
  std::string message;  // of the first failing check
};
// The component's "checks", in order; the first whose condition is not true fails.
CheckResult runChecks(const nlohmann::json& component, const DataModel& model,
                      const std::string& context, ReadPaths* reads = nullptr);

// The context of a button's event action read now, as the standard's clients send it: each
// entry's bound value, bindings inside lists and objects read too; an entry without a value
// (a path without data, a failed call) is left out, and is null inside a list. An object;
// empty without a context.
nlohmann::json resolveActionContext(const nlohmann::json& event, const DataModel& model,
                                    const std::string& context);

// openUrl hands its address to this hook (the app's link opener); unset: logged only.
void setOpenUrlHook(std::function<void(const std::string&)> hook);

}  // namespace a2ui
