/*
 * Turns the dashboard's answers into what it draws and runs its two actions, using a recommended
 * bot and signing out. The decoding functions keep no state and tolerate missing fields. The
 * actions are coroutines that log a std::exception instead of passing it on. Signing out is
 * guarded by a flag shared by all callers, which relies on everything running on the main loop.
 */
#include "features/me/dashboard/dashboard_data.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/toast/toast.h"
#include "core/api/session_api.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/contacts/friend_apply.h"
#include "features/conversations/current_chat.h"

namespace me {

namespace {

constexpr int kMainColumnInsets = 32;
constexpr int kFeatureCardGaps = 30;
constexpr int kFeatureCardCount = 3;
constexpr int kCodeSuccess = 1;
constexpr int kCodeAlreadyAdded = -9;

bool signingOut = false;

std::string textOf(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// None when the answer is not an object or has no integer code; a value therefore also proves that
// find may be called on the answer.
std::optional<int> codeOf(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto it = answer.find("code");
  if (it == answer.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int>();
}

}  // namespace

std::vector<std::string> instructionChips(const std::string& introductions) {
  std::vector<std::string> chips;
  std::size_t from = 0;
  // "a,,b,c,d" gives "/a", "/b", "/c": the empty name takes no place. After the last name from
  // becomes size + 1, which ends the loop; from equal to size, as after a trailing comma, makes
  // one pass that adds nothing.
  while (from <= introductions.size() && static_cast<int>(chips.size()) < kDashboardChipsShown) {
    std::size_t comma = introductions.find(',', from);
    if (comma == std::string::npos) comma = introductions.size();
    if (comma > from) chips.push_back("/" + introductions.substr(from, comma - from));
    from = comma + 1;
  }
  return chips;
}

std::optional<std::vector<RecommendedBot>> recommendedBotsOf(const std::string& answer) {
  const nlohmann::json doc = core::parseJson(answer);
  // An empty optional differs from 1, so an answer without a code is refused here too.
  if (codeOf(doc) != kCodeSuccess) return std::nullopt;
  std::vector<RecommendedBot> bots;
  auto data = doc.find("data");
  // Code 1 without usable data gives an empty list, not none, so callers can tell no bots from a
  // failed answer.
  if (data == doc.end() || !data->is_object()) return bots;
  auto list = data->find("botList");
  if (list == data->end() || !list->is_array()) return bots;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    bots.push_back({textOf(entry, "chatId"), textOf(entry, "avatarUrl"), textOf(entry, "nickname"),
                    textOf(entry, "introduction"),
                    instructionChips(textOf(entry, "introductions"))});
  }
  return bots;
}

std::vector<proto::Medal> shownMedals(const proto::MedalListResponse& answer) {
  std::vector<proto::Medal> medals;
  for (const proto::Medal& medal : answer.medals()) {
    if (static_cast<int>(medals.size()) == kDashboardMedalsShown) break;
    medals.push_back(medal);
  }
  return medals;
}

int dashboardFeatureCardWidth(int mainWidth) {
  // A width of 400 gives (400 - 32 - 30) / 3 = 112, the remainder dropped; the max keeps a very
  // narrow column from giving a negative width.
  return std::max(0, (mainWidth - kMainColumnInsets - kFeatureCardGaps) / kFeatureCardCount);
}

// The container is held by reference across the awaits, so it must outlive the task.
core::Task<void> useRecommendedBot(core::Container& container, std::string chatId) {
  // Declared outside the try: after a failed request code is still empty, matches neither accepted
  // code and leads to the toast.
  std::optional<int> code;
  std::string msg;
  try {
    auto applying = contacts::sendFriendApply(chatId, proto::CT_BOT, "");
    const nlohmann::json answer = core::parseJson(co_await std::move(applying));
    code = codeOf(answer);
    if (code) msg = textOf(answer, "msg");
  } catch (const std::exception& e) {
    core::appLog(std::string("[dashboard] 添加机器人失败: ") + e.what());
  }
  if (code == kCodeSuccess || code == kCodeAlreadyAdded) {
    // A separate try, because the bot is already added at this point: a failure to open the chat
    // is logged and does not show the add-failed toast.
    try {
      auto opening = container.get(conversations::currentChatProvider)->openChatById(chatId);
      co_await std::move(opening);
    } catch (const std::exception& e) {
      core::appLog(std::string("[dashboard] 打开机器人会话失败: ") + e.what());
    }
    co_return;
  }
  app::showToast(code && !msg.empty() ? msg : kAddBotFailed);
}

core::Task<void> logoutFromDashboard() {
  // No await lies between this test and setting the flag, so two calls on the main loop cannot
  // both get through.
  if (signingOut) co_return;
  signingOut = true;
  // The destructor clears the flag however the coroutine ends, so a failed sign-out can be tried
  // again.
  struct Done {
    ~Done() { signingOut = false; }
  } done;
  try {
    auto signOut = core::dashboardSignOut();
    co_await std::move(signOut);
  } catch (const std::exception& e) {
    core::appLog(std::string("[dashboard] 退出登录失败: ") + e.what());
    app::showToast(kSignOutFailed);
  }
}

bool dashboardSigningOut() { return signingOut; }

}  // namespace me
