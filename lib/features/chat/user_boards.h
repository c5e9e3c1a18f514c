// The community boards a user created, as the sender card shows them: one holder per user id
// (userBoardsProvider), loaded on first use through the community's board list by creator
// (a slot the community feature fills). An answer of code 1 gives its data.ba, any other
// code an empty list; a request that fails leaves no value, and the next use asks again.
// Main loop only.
//
//   auto boards = container.get(chat::userBoardsProvider, userId);
//   boards->ensureLoaded();
//   if (boards->state().loaded) ...
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace chat {

inline constexpr char kUnknownBoardName[] = "未知板块";

struct CreatedBoard {
  std::int64_t id = 0;  // 0 when the answer names none
  std::string name;     // kUnknownBoardName when the answer names none
  bool operator==(const CreatedBoard&) const = default;
};

struct UserBoards {
  bool loaded = false;  // false: no value (not asked yet, on its way, or failed)
  std::vector<CreatedBoard> boards;
};

// The boards of an answer body; none for a body that is not a JSON envelope.
std::optional<std::vector<CreatedBoard>> createdBoardsFromAnswer(const std::string& body);

// POST /v1/community/ba/list-by-create {"userId"}: the answer body, "" on a failed request.
using BoardsByCreatorFetch = std::function<core::Task<std::string>(std::string userId)>;
// Filled by the community feature's install; empty: no boards are asked for.
BoardsByCreatorFetch& boardsByCreatorSlot();

class UserBoardsNotifier : public core::Notifier<UserBoards> {
 public:
  explicit UserBoardsNotifier(std::string userId)
      : Notifier(UserBoards{}, "user boards disposed"), userId_(std::move(userId)) {}
  // Starts the load unless a value is there or a load runs.
  void ensureLoaded();
  bool loading() const { return loading_; }

 private:
  core::Task<void> load();

  std::string userId_;
  bool loading_ = false;
};

extern const core::FamilyProvider<UserBoardsNotifier> userBoardsProvider;

}  // namespace chat
