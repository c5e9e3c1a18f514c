// What the me tab's dashboard reads and does besides drawing: the recommended bots of
// v1/user/recommend, the medals it shows, the feature cards' width, the one-click use of a
// recommended bot and the sign-out. Main loop only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/user.pb.h"

namespace core {
class Container;
}

namespace me {

inline constexpr int kDashboardSideWidth = 260;
inline constexpr int kDashboardSideCardWidth = 232;
inline constexpr int kDashboardMedalsShown = 3;
inline constexpr int kDashboardChipsShown = 3;
inline constexpr char kAddBotFailed[] = "添加失败，请稍后重试";
inline constexpr char kSignOutFailed[] = "退出登录失败，请稍后重试";

struct RecommendedBot {
  std::string chatId;
  std::string avatarUrl;
  std::string nickname;
  std::string introduction;
  std::vector<std::string> chips;  // "/" + instruction name, at most three
};

// "/" + each of the first three names of a ","-joined list; empty names are left out.
std::vector<std::string> instructionChips(const std::string& introductions);

// data.botList of a code-1 answer; none for "", text that is not JSON, or another code.
std::optional<std::vector<RecommendedBot>> recommendedBotsOf(const std::string& answer);

// The first three medals, in answer order.
std::vector<proto::Medal> shownMedals(const proto::MedalListResponse& answer);

// Each of the three feature cards in a main column `mainWidth` wide: its inner margins (32)
// and the two gaps (30) shared out.
int dashboardFeatureCardWidth(int mainWidth);

// "点击使用": applies to add the bot (CT_BOT, no remark); code 1 or -9 (already added)
// opens its chat; another code toasts msg, and a failed request or an answer that is not
// JSON toasts "添加失败，请稍后重试" and stays.
core::Task<void> useRecommendedBot(core::Container& container, std::string chatId);

// "退出登录": the session's sign-out. A failure that keeps the session toasts
// "退出登录失败，请稍后重试"; while one runs, another call does nothing.
core::Task<void> logoutFromDashboard();
bool dashboardSigningOut();

}  // namespace me
