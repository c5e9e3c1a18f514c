// The coin tasks: what the task information (account::myTaskInfoProvider, the decoded
// answer of getMyTaskInfo) says about the four rows of MyCoinsPage, and the way a won
// raffle reaches its chat.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/async/task.h"
#include "features/account/current_user.h"

namespace core {
class Container;
}

namespace me {

inline const core::Provider<account::TaskInfoHolder>& coinTaskInfoProvider =
    account::myTaskInfoProvider;

// The counts that decide rows 1 to 3; each stays 1 (done) unless the answer has code 1 and
// the count is an integer.
struct CoinTaskCounts {
  std::int64_t raffleTimes = 1;
  std::int64_t nicknameEditNumber = 1;
  std::int64_t avatarEditNumber = 1;
  // An answer whose code is not 1: its msg, to show once.
  std::optional<std::string> refusal;
};
CoinTaskCounts coinTaskCounts(const std::optional<nlohmann::json>& info);

struct CoinTaskSlots {
  // Conversations: opens the chat in the home frame (openChatById of currentChatProvider).
  std::function<core::Task<void>(core::Container&, std::string chatId)> openChatById;
};
CoinTaskSlots& coinTaskSlots();

}  // namespace me
