// What the membership page shows of the user's record and the plans, and the plan strip's
// arrows. The page only shows what the service's record says; it sells nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace me {

inline constexpr double kPlanArrowStep = 220;  // a plan card's width plus 40
inline constexpr const char* kBuyRefusedText = "暂不支持购买!";

// 0 "未开通"; 1 "到期日：" and the end time; 2 "已于" the end time "过期"; else none. The end
// time is written as formatTimestampSeconds writes it (0: nothing).
std::optional<std::string> vipStateLine(std::int64_t vipStatus, std::int64_t vipEndTime);
// "开通" for status 0, "续费" for any other.
std::string vipActionLabel(std::int64_t vipStatus);

// The struck-through price shows only when both are numbers and the original is higher.
bool showsOriginalPrice(const nlohmann::json& price, const nlohmann::json& priceOriginal);

// Where an arrow moves the strip: 220 on, clamped to the maximum extent; 220 back, clamped
// to 0 (also for a position that is not a number).
double rightArrowTarget(double offset, double maxExtent);
double leftArrowTarget(double offset);

// What the strip's scroll listener keeps.
struct PlanStripScroll {
  double offset = 0;
  bool leftArrow = false;
  bool rightArrow = false;
};
PlanStripScroll planStripScrolled(double position, double maxExtent);
// After the plans arrive: the right arrow shows for more than two plans.
inline bool rightArrowAfterLoad(std::size_t planCount) { return planCount > 2; }

// The page's side of loadVipPlans: what it does with each answer.
struct VipPlansSink {
  std::function<void(std::vector<nlohmann::json> plans)> plansLoaded;
  std::function<void(std::vector<nlohmann::json> benefits)> benefitsLoaded;
};

// The plans of platform "linux" and then (one after the other) the benefits. An answer
// whose code is not 1 toasts its msg and the next request still goes; a failure without an
// answer, or an answer that is not JSON, ends the load there silently. The page runs it in
// its own task scope, so nothing arrives after the page has closed.
core::Task<void> loadVipPlans(VipPlansSink sink);

}  // namespace me
