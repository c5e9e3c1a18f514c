/*
 * Reads the task counts out of the decoded answer and holds the hook that opens a raffle's chat.
 */
#include "features/me/coin_tasks.h"

namespace me {

namespace {

std::int64_t taskCount(const nlohmann::json& data, const char* key) {
  const auto it = data.find(key);
  // A missing count reads as 1, that is done; a sent 0 is kept.
  return it != data.end() && it->is_number_integer() ? it->get<std::int64_t>() : 1;
}

}  // namespace

CoinTaskCounts coinTaskCounts(const std::optional<nlohmann::json>& info) {
  CoinTaskCounts counts;
  if (!info || !info->is_object()) return counts;
  const auto code = info->find("code");
  if (code == info->end() || !code->is_number_integer() || code->get<std::int64_t>() != 1) {
    const auto msg = info->find("msg");
    // Set even without a msg, as "", so a refusal stays distinct from no answer, which leaves it
    // unset.
    counts.refusal = msg != info->end() && msg->is_string() ? msg->get<std::string>() : "";
    return counts;
  }
  const auto data = info->find("data");
  if (data == info->end() || !data->is_object()) return counts;
  counts.raffleTimes = taskCount(*data, "raffleTimes");
  counts.nicknameEditNumber = taskCount(*data, "nicknameEditNumber");
  counts.avatarEditNumber = taskCount(*data, "avatarEditNumber");
  return counts;
}

CoinTaskSlots& coinTaskSlots() {
  // One shared instance; openChatById is empty until installed, and calling an empty std::function
  // throws.
  static CoinTaskSlots slots;
  return slots;
}

}  // namespace me
