/*
 * Keeps the boards of one list kind as shared JSON holders, filled page by page under the pager's
 * tickets and edited locally after a board is created or its settings are saved. Local edits send
 * no request and leave the pager alone. The free functions format a row's post count and decide
 * whether the user may manage its board.
 */
#include "features/community/my_community_list.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "core/log/log.h"
#include "core/session/session.h"
#include "features/community/api.h"

namespace community {

namespace {

constexpr std::int64_t kPostCountTenThousand = 10000;
constexpr std::int64_t kPostCountMillion = 1000000;

// Fractions are cut off, and a string must be a number to its last character: "12" gives 12 but
// "12a" gives 0, as do empty or out-of-range strings, for which stoll throws.
std::int64_t boardListCount(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
  if (!value.is_string()) return 0;
  const std::string& text = value.get_ref<const std::string&>();
  try {
    std::size_t used = 0;
    const long long n = std::stoll(text, &used);
    return used == text.size() ? n : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string postCountTwoDecimals(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

// The larger unit is tested first: 9999 stays as it is, 12345 becomes 1.23w and 1500000 becomes
// 1.50M. Rounding can reach the next unit's edge, as 999999 shows 100.00w.
std::string formatPostCount(const nlohmann::json& postNum) {
  const std::int64_t n = boardListCount(postNum);
  if (n >= kPostCountMillion)
    return "文章数" + postCountTwoDecimals(static_cast<double>(n) / kPostCountMillion) + "M";
  if (n < kPostCountTenThousand) return "文章数" + std::to_string(n);
  return "文章数" + postCountTwoDecimals(static_cast<double>(n) / kPostCountTenThousand) + "w";
}

// Either being the creator or a numeric isAdmin above 0 is enough; a JSON true is not a number and
// doesn't count.
bool mayManageBoard(const nlohmann::json& board) {
  const auto createBy = board.find("createBy");
  if (createBy != board.end() && createBy->is_string() &&
      createBy->get_ref<const std::string&>() == core::currentUser.userid())
    return true;
  const auto isAdmin = board.find("isAdmin");
  return isAdmin != board.end() && isAdmin->is_number() && isAdmin->get<double>() > 0;
}

MyCommunityList::MyCommunityList(int kind) : kind_(kind) {}

void MyCommunityList::loadFollowingBoards(bool loadMore) {
  std::optional<ListPager::Ticket> ticket =
      loadMore ? pager_.beginLoadMore() : std::optional(pager_.beginReload());
  if (!ticket) return;
  load(weak_from_this(), kind_, *ticket).detach();
}

core::Task<void> MyCommunityList::load(std::weak_ptr<MyCommunityList> weak, int kind,
                                       ListPager::Ticket ticket) {
  auto request = followingBoardsPage(kind, ticket.page, "加载数据失败: ");
  std::optional<nlohmann::json> list = co_await std::move(request);
  auto self = weak.lock();
  // Tested before any row is touched, so an answer overtaken by a reload can't replace or extend
  // the newer rows.
  if (!self || !self->pager_.accepts(ticket)) co_return;
  if (!list) {
    self->pager_.failed(ticket);
    self->changed();
    co_return;
  }
  std::vector<BoardHolder> page;
  for (auto& board : *list) {
    if (board.is_object()) page.push_back(std::make_shared<nlohmann::json>(std::move(board)));
  }
  const std::size_t count = page.size();
  if (ticket.page == 1) {
    self->boards_ = std::move(page);
    self->isEmpty_ = count == 0;
  } else {
    self->boards_.insert(self->boards_.end(), page.begin(), page.end());
  }
  // The rows are in place before the pager moves on, so a listener told of the change finds both
  // in step.
  self->pager_.applied(ticket, count);
  self->changed();
}

void MyCommunityList::insertCreated(nlohmann::json board) {
  if (!board.is_object()) return;
  board["memberNum"] = 0;
  board["groupNum"] = 0;
  board["visibleRange"] = 0;
  board["publishAuthority"] = 0;
  board["createBy"] = core::currentUser.userid();
  boards_.insert(boards_.begin(), std::make_shared<nlohmann::json>(std::move(board)));
  isEmpty_ = false;
  changed();
}

void MyCommunityList::applySettingsResult(const BoardHolder& board, const nlohmann::json& result) {
  if (!result.is_object()) return;
  // Matches by pointer, not by content: a holder taken before a reload replaced the rows is no
  // longer found, and its result is ignored.
  auto it = std::find(boards_.begin(), boards_.end(), board);
  if (it == boards_.end()) return;
  const auto del = result.find("delete");
  if (del != result.end() && del->is_number() && del->get<double>() == 1) {
    boards_.erase(it);
  } else {
    for (const char* key : {"name", "avatar", "visibleRange", "publishAuthority"}) {
      const auto value = result.find(key);
      // A missing or null field keeps the old value. The write goes through the shared pointer, so
      // everyone holding this board sees it.
      if (value != result.end() && !value->is_null()) (**it)[key] = *value;
    }
  }
  changed();
}

void MyCommunityList::changed() {
  if (onChange) onChange();
}

}  // namespace community
