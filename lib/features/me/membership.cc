/*
 * Loads the membership plans and benefits and works out the small display decisions around them:
 * the status line, the button label, the struck-through price and the plan strip's arrows. The
 * loader sends both answers through one decoder, whose flags decide whether the load goes on and
 * whether the sink is called. The remaining functions depend on their arguments alone.
 */
#include "features/me/membership.h"

#include <cmath>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/account/api.h"
#include "features/me/api.h"
#include "ui/format/dates.h"

namespace me {

namespace {

// The rows of data.list, or none when the answer is not JSON; refused answers toast.
struct VipListAnswer {
  bool usable = false;  // false: not JSON, the load ends
  // True only for code 1; usable without accepted is a refusal.
  bool accepted = false;
  std::vector<nlohmann::json> rows;
};

// Rows that are no objects are dropped, so an index here need not match the one in data.list. An
// accepted answer without a list still counts as accepted, with no rows.
VipListAnswer decodeVipList(const std::string& body) {
  VipListAnswer out;
  const nlohmann::json answer = core::parseJson(body);
  if (answer.is_discarded() || !answer.is_object()) return out;
  out.usable = true;
  const auto code = answer.find("code");
  if (code == answer.end() || !code->is_number_integer() || code->get<std::int64_t>() != 1) {
    const auto msg = answer.find("msg");
    if (msg != answer.end() && msg->is_string() && !msg->get<std::string>().empty()) {
      app::showToast(msg->get<std::string>());
    }
    return out;
  }
  out.accepted = true;
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    const auto list = data->find("list");
    if (list != data->end() && list->is_array()) {
      for (const auto& row : *list) {
        if (row.is_object()) out.rows.push_back(row);
      }
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> vipStateLine(std::int64_t vipStatus, std::int64_t vipEndTime) {
  switch (vipStatus) {
    case 0:
      return std::string("未开通");
    case 1:
      return "到期日：" + ui::formatTimestampSeconds(vipEndTime);
    case 2:
      return "已于" + ui::formatTimestampSeconds(vipEndTime) + "过期";
    default:
      return std::nullopt;
  }
}

std::string vipActionLabel(std::int64_t vipStatus) { return vipStatus == 0 ? "开通" : "续费"; }

bool showsOriginalPrice(const nlohmann::json& price, const nlohmann::json& priceOriginal) {
  if (!price.is_number() || !priceOriginal.is_number()) return false;
  return priceOriginal.get<double>() > price.get<double>();
}

// With offset 300 and a maximum of 450, 520 is cut to 450.
double rightArrowTarget(double offset, double maxExtent) {
  const double target = offset + kPlanArrowStep;
  return target > maxExtent ? maxExtent : target;
}

double leftArrowTarget(double offset) {
  const double target = offset - kPlanArrowStep;
  // The explicit test is needed because NaN < 0 is false. An offset of 150 gives -70 and so 0.
  return std::isnan(target) || target < 0 ? 0 : target;
}

PlanStripScroll planStripScrolled(double position, double maxExtent) {
  // Each arrow shows while there is room on its side; a strip that fits entirely (extent 0,
  // position 0) shows neither.
  return {position, position > 0, position < maxExtent};
}

core::Task<void> loadVipPlans(VipPlansSink sink) {
  try {
    auto products = getVipProductList(account::kPlatform);
    VipListAnswer plans = decodeVipList(co_await std::move(products));
    // Only unreadable plans stop the load here; refused ones fall through to the benefits request.
    // The benefits need no such test, since an unreadable answer is never accepted.
    if (!plans.usable) co_return;
    if (plans.accepted && sink.plansLoaded) sink.plansLoaded(std::move(plans.rows));
    auto benefitsRequest = getVipBenefitsList();
    VipListAnswer benefits = decodeVipList(co_await std::move(benefitsRequest));
    if (benefits.accepted && sink.benefitsLoaded) sink.benefitsLoaded(std::move(benefits.rows));
  } catch (const MeRequestError& e) {
    core::appLog(std::string("[membership] ") + e.what());
  }
}

}  // namespace me
