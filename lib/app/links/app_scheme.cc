// The program's own links: "liqiao://<action>?<query>".
#include <chrono>

#include "app/links/add_card.h"
#include "app/links/link_opener.h"
#include "app/links/link_rules.h"
#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/async/sleep.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace app {

namespace {

using namespace std::chrono_literals;

// Long enough for the post page to be taken down before it is built for the new id.
constexpr auto kPostRebuildDelay = 100ms;

std::string param(const std::map<std::string, std::string>& params, const std::string& key,
                  const std::string& fallback) {
  auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

// A required id: a positive decimal integer, none otherwise.
std::optional<std::int64_t> positiveId(const std::map<std::string, std::string>& params) {
  auto id = parseDecimalId(param(params, "id", "0"));
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

core::Task<void> openPost(core::Container& container, std::int64_t postId) {
  auto cover = container.get(homeCoverProvider);
  if (cover->get() == HomeCover::post) {
    cover->set(HomeCover::none);
    co_await core::sleepFor(kPostRebuildDelay);
  }
  container.get(homeCoverArgsProvider)->set(CoverArgs{{"postId", postId}});
  cover->set(HomeCover::post);
}

core::Task<void> openBoard(core::Container& container, std::int64_t boardId) {
  // Clears the cover, the history mark and the community pane, as a tap on the rail does.
  selectHomeTab(container, SelectTab::alley);
  const ShellSlots& slots = shellSlots();
  if (slots.loadBoardInfo) co_await slots.loadBoardInfo(boardId);
  container.get(communityViewProvider)->set(kCommunityBoardPage);
  if (slots.setCurrentBoard) slots.setCurrentBoard();
  if (slots.refreshBoardPage) slots.refreshBoardPage();
}

}  // namespace

core::Task<void> handleAppSchemeLink(core::Container& container, std::string link) {
  core::appLog("liqiaoJump: " + link);
  const std::size_t mark = link.find('?');
  if (mark == std::string::npos) co_return;
  const std::string action = link.substr(0, mark);
  auto parsed = queryParameters(link);
  if (!parsed) co_return;
  const auto& params = *parsed;

  if (action == "liqiao://post-detail") {
    if (auto id = positiveId(params)) co_await openPost(container, *id);
  } else if (action == "liqiao://alley-detail") {
    if (auto id = positiveId(params)) co_await openBoard(container, *id);
  } else if (action == "liqiao://ad") {
    if (!param(params, "id", "0").empty()) showToast("仅支持手机端打开");
  } else if (action == "liqiao://chat-add") {
    auto id = positiveId(params);
    if (!id) co_return;
    showAddCard(chatTypeFromName(param(params, "type", "")), std::to_string(*id));
  }
}

}  // namespace app
