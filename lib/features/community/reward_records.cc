/*
 * Fetches one page of reward rows and works out two parts of how a row is drawn: the signed amount
 * and the font size of its text. The fetch turns a refused answer into an exception, while an
 * accepted answer without a usable rewards list gives no rows. The two look functions keep no
 * state, so a row can call them again at another width.
 */
#include "features/community/reward_records.h"

#include <pangomm/context.h>
#include <pangomm/layout.h>

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "app/toast/toast.h"
#include "features/community/api.h"
#include "features/community/community_answer.h"

namespace community {

core::Task<std::vector<nlohmann::json>> loadRewardRecords(std::string typ, int page) {
  const std::string answer = co_await getRewardRecords(typ, page);
  CommunityAnswer decoded = decodeCommunityAnswer(answer);
  if (!decoded.ok()) {
    // A refusal is a failed load, not an empty page: the list keeps its rows and its page.
    if (!decoded.msg.empty()) app::showToast(decoded.msg);
    throw std::runtime_error("reward records refused: " + decoded.msg);
  }
  std::vector<nlohmann::json> rows;
  if (decoded.data.is_object()) {
    auto it = decoded.data.find("rewards");
    if (it != decoded.data.end() && it->is_array()) {
      for (auto& row : *it) {
        if (row.is_object()) rows.push_back(std::move(row));
      }
    }
  }
  co_return rows;
}

RewardAmountLook rewardAmountLook(const nlohmann::json& amount) {
  double value = amount.is_number() ? amount.get<double>() : 0.0;
  if (!std::isfinite(value)) value = 0.0;
  std::string number;
  // Whole values below 1e15 fit a long long exactly and print without a fraction: 2.0 gives "2"
  // and, with the sign added below, "+2"; -0.0 becomes "+0". Others, such as 1.5, take the
  // shortest decimal text that reads back as the same value.
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    number = std::to_string(static_cast<long long>(value));
  } else {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    number = ec == std::errc() ? std::string(buffer, end) : std::string("0");
  }
  if (value < 0) return {number, false};
  return {"+" + number, true};
}

RewardTextFit fitRewardText(const Glib::RefPtr<Pango::Context>& context, const std::string& text,
                            int width, int lines) {
  auto layout = Pango::Layout::create(context);
  layout->set_text(text);
  layout->set_width(width * PANGO_SCALE);
  layout->set_wrap(Pango::WRAP_WORD_CHAR);
  // A copy of the context's font, so the tries differ in size alone and keep its family and
  // weight.
  Pango::FontDescription font = context->get_font_description();
  for (int size = kRewardTextLargest; size >= kRewardTextSmallest; --size) {
    font.set_absolute_size(size * PANGO_SCALE);
    layout->set_font_description(font);
    if (layout->get_line_count() <= lines) return {size, false};
  }
  return {kRewardTextSmallest, true};
}

}  // namespace community
