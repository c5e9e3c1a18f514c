/*
 * Checks the board form and translates between the service's numeric codes and what the dialogs
 * show. The JSON helpers boardIntOf and boardTextOf feed the visibility, role and member menu
 * decisions, so malformed fields fall back to defaults instead of throwing. Roles and menus also
 * depend on the signed-in user in core::currentUser, read afresh on each call.
 */
#include "features/community/board_admin.h"

#include "core/session/session.h"
#include "core/text/plain_text.h"

namespace community {

namespace {

constexpr int kPublishAllCode = 0;
constexpr int kPublishOnlyMeArticleCode = 1;
constexpr int kPublishOnlyMeAllCode = 2;

}  // namespace

std::optional<std::string> boardFormProblem(const std::string& avatar, const std::string& name) {
  if (avatar.empty()) return "请选择头像";
  if (name.empty()) return "请填写名称";
  // Ten units pass and eleven fail. A character outside the basic plane counts as two, so five
  // such emoji fill the name.
  if (core::utf16Length(name) > kBoardNameMaxUnits) return "名称过长";
  return std::nullopt;
}

// The limit itself is accepted: 10485760 bytes pass, 10485761 do not.
bool boardAvatarSizeAccepted(std::int64_t bytes) { return bytes <= kBoardAvatarMaxBytes; }

const std::vector<PublishOption>& publishOptions() {
  // Built once on the first call, so the returned reference stays valid for later calls.
  static const std::vector<PublishOption> options = {
      {kPublishKeyOnlyMeArticle, "document-edit-symbolic", "仅自己发布文章",
       "仅版主可发布文章，其他成员可评论"},
      {kPublishKeyOnlyMeAll, "changes-prevent-symbolic", "仅自己发布文章和评论",
       "仅版主可发布和评论，完全私密"},
      {kPublishKeyAll, "web-browser-symbolic", "所有人可发布文章和评论", "所有成员均可发布和互动"},
  };
  return options;
}

std::int64_t boardIntOf(const nlohmann::json& map, const char* key, std::int64_t fallback) {
  if (!map.is_object()) return fallback;
  const auto it = map.find(key);
  // Only JSON integers count: 2 is read, while 2.0 and "2" give the fallback.
  if (it == map.end() || !it->is_number_integer()) return fallback;
  return it->get<std::int64_t>();
}

std::string boardTextOf(const nlohmann::json& map, const char* key) {
  if (!map.is_object()) return {};
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

std::string publishKeyOf(const nlohmann::json& board) {
  // Checked by hand because boardIntOf would turn a missing value into 0, which means everyone.
  if (!board.is_object() || !board.contains("publishAuthority") ||
      !board["publishAuthority"].is_number_integer())
    return {};
  switch (board["publishAuthority"].get<std::int64_t>()) {
    case kPublishAllCode:
      return kPublishKeyAll;
    case kPublishOnlyMeArticleCode:
      return kPublishKeyOnlyMeArticle;
    case kPublishOnlyMeAllCode:
      return kPublishKeyOnlyMeAll;
    default:
      return {};
  }
}

int publishAuthorityOf(const std::string& key) {
  if (key == kPublishKeyAll) return kPublishAllCode;
  if (key == kPublishKeyOnlyMeArticle) return kPublishOnlyMeArticleCode;
  // An unknown code such as 7 becomes "" in publishKeyOf and then 2 here, the most restrictive
  // choice.
  return kPublishOnlyMeAllCode;
}

bool onlyMeVisible(const nlohmann::json& board) {
  return boardIntOf(board, "visibleRange", kVisibleAll) == kVisibleOnlyMe;
}

BoardRoles boardRolesOf(const nlohmann::json& board) {
  const std::string& me = core::currentUser.userid();
  const std::int64_t level = boardIntOf(board, "isAdmin");
  BoardRoles roles;
  // Without the check on me, a signed-out viewer would own any board lacking createBy, as both
  // texts are empty. A creator whose level is 2 gets both roles.
  roles.owner = (!me.empty() && boardTextOf(board, "createBy") == me) || level == kBoardOwnerLevel;
  roles.admin = level == kBoardAdminLevel;
  return roles;
}

std::string memberLevelLabel(std::int64_t level) {
  if (level == kBoardOwnerLevel) return "板块主";
  if (level == kBoardAdminLevel) return "管理员";
  return {};
}

bool memberRowHasMenu(const nlohmann::json& board, const nlohmann::json& member) {
  const std::string& me = core::currentUser.userid();
  // Narrower than BoardRoles::owner: a level of 100 alone gives no menu.
  if (me.empty() || boardTextOf(board, "createBy") != me) return false;
  if (boardIntOf(member, "userLevel") == kBoardOwnerLevel) return false;
  return boardTextOf(member, "userId") != me;
}

std::string memberMenuEntry(std::int64_t level) {
  // Any level but 2 offers promotion; memberRowHasMenu has already ruled out owner rows.
  return level == kBoardAdminLevel ? kRemoveAdmin : kMakeAdmin;
}

}  // namespace community
