// The values behind the board dialogs: the form's checks, the publishing choices, the
// viewer's roles in a board and the member rows' labels and menus. Board maps are read
// leniently: a missing or mistyped key counts as absent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace community {

inline constexpr std::size_t kBoardNameMaxUnits = 10;
inline constexpr std::int64_t kBoardAvatarMaxBytes = 10485760;
inline constexpr char kBoardAvatarTooLarge[] = "图片不能超过10MB，请重新选择。";

// The toast of the first check the form fails, none when it may be sent: avatar, then
// name, then the name's length in UTF-16 code units (not trimmed).
std::optional<std::string> boardFormProblem(const std::string& avatar, const std::string& name);

// Whether the picked file may become the avatar (an unknown size counts 0).
bool boardAvatarSizeAccepted(std::int64_t bytes);

inline constexpr char kPublishKeyAll[] = "allArticleComment";
inline constexpr char kPublishKeyOnlyMeArticle[] = "onlyMeArticle";
inline constexpr char kPublishKeyOnlyMeAll[] = "onlyMeArticleComment";

struct PublishOption {
  std::string key;
  std::string icon;  // an icon of the theme
  std::string title;
  std::string subtitle;
};

// In display order: only-me articles, only-me articles and comments, everyone.
const std::vector<PublishOption>& publishOptions();
// The option key of a publishAuthority value (0, 1, 2); "" for anything else.
std::string publishKeyOf(const nlohmann::json& board);
// 0 for everyone, 1 for only-me articles, 2 for any other key (the empty one too).
int publishAuthorityOf(const std::string& key);

// visibleRange 1: only the owner sees the board.
inline constexpr int kVisibleOnlyMe = 1;
inline constexpr int kVisibleAll = 0;
bool onlyMeVisible(const nlohmann::json& board);

// The board's owner level and the administrator level, in isAdmin and userLevel.
inline constexpr int kBoardOwnerLevel = 100;
inline constexpr int kBoardAdminLevel = 2;
inline constexpr int kBoardMemberLevel = 0;

struct BoardRoles {
  bool owner = false;  // created it, or isAdmin 100
  bool admin = false;  // isAdmin 2
};
BoardRoles boardRolesOf(const nlohmann::json& board);

// Integer and text fields of a board or member map.
std::int64_t boardIntOf(const nlohmann::json& map, const char* key, std::int64_t fallback = 0);
std::string boardTextOf(const nlohmann::json& map, const char* key);

// "板块主", "管理员" or "".
std::string memberLevelLabel(std::int64_t level);
// The creator's menu: on every row but the owner's and the viewer's own.
bool memberRowHasMenu(const nlohmann::json& board, const nlohmann::json& member);

// The one entry of a member row's menu, by its level.
inline constexpr char kMakeAdmin[] = "设为管理员";
inline constexpr char kRemoveAdmin[] = "取消管理员";
std::string memberMenuEntry(std::int64_t level);

}  // namespace community
