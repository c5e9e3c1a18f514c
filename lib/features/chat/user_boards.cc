/*
 * Loads and keeps the boards one user created. ensureLoaded decides whether a request is due, load
 * awaits the fetch slot, and createdBoardsFromAnswer separates an unusable body from a valid
 * answer without boards. Only the first leaves the state unloaded and open to another try.
 */
#include "features/chat/user_boards.h"

#include <nlohmann/json.hpp>

#include "core/state/holder.h"
#include "core/text/json_text.h"

namespace chat {

namespace {

constexpr std::int64_t kBoardsAnswerOk = 1;

}  // namespace

std::optional<std::vector<CreatedBoard>> createdBoardsFromAnswer(const std::string& body) {
  const nlohmann::json doc = core::parseJson(body);
  if (!doc.is_object()) return std::nullopt;
  std::vector<CreatedBoard> boards;
  auto code = doc.find("code");
  if (code == doc.end() || !code->is_number_integer() || code->get<std::int64_t>() != kBoardsAnswerOk)
    return boards;
  auto data = doc.find("data");
  if (data == doc.end() || !data->is_object()) return boards;
  auto list = data->find("ba");
  if (list == data->end() || !list->is_array()) return boards;
  // An entry is kept even when parts of it are unusable: [5, {"id": 7, "name": ""}] gives two
  // boards, ids 0 and 7, both with the placeholder name.
  for (const nlohmann::json& entry : *list) {
    CreatedBoard board;
    board.name = kUnknownBoardName;
    if (entry.is_object()) {
      auto id = entry.find("id");
      if (id != entry.end() && id->is_number_integer()) board.id = id->get<std::int64_t>();
      auto name = entry.find("name");
      if (name != entry.end() && name->is_string() && !name->get<std::string>().empty())
        board.name = name->get<std::string>();
    }
    boards.push_back(std::move(board));
  }
  return boards;
}

BoardsByCreatorFetch& boardsByCreatorSlot() {
  static BoardsByCreatorFetch slot;
  return slot;
}

void UserBoardsNotifier::ensureLoaded() {
  // An unfilled slot returns without marking anything, so a call made after the slot is filled
  // still loads.
  if (state().loaded || loading_ || !boardsByCreatorSlot() || userId_.empty()) return;
  // Set before the task is spawned, so a second call during the wait does not send another
  // request.
  loading_ = true;
  spawn(load());
}

core::Task<void> UserBoardsNotifier::load() {
  std::string body;
  try {
    auto request = boardsByCreatorSlot()(userId_);
    body = co_await std::move(request);
  } catch (...) {
    body.clear();  // an HTTP error: no value, as for a broken connection
  }
  // Cleared for success and failure alike; otherwise one failed request would block each later
  // ensureLoaded.
  loading_ = false;
  std::optional<std::vector<CreatedBoard>> boards = createdBoardsFromAnswer(body);
  if (!boards) co_return;
  setState(UserBoards{true, std::move(*boards)});
}

const core::FamilyProvider<UserBoardsNotifier> userBoardsProvider{
    "userBoardsProvider", [](core::Container&, const std::string& userId) {
      return core::makeHolder<UserBoardsNotifier>(userId);
    }};

}  // namespace chat
