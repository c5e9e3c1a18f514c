// The invitation centre's data: the progress of the public test, this week's ranking rows,
// the invitee preview and the text that invites a friend; the loaders of the centre and of
// the full invitation list.
#pragma once

#include <array>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/async_value.h"
#include "core/state/provider.h"

namespace me {

inline constexpr int kInvitePreviewSize = 9;
inline constexpr int kInviteTilesShown = 10;
inline constexpr int kWeeklyRankRows = 5;
inline constexpr int kInviteListPageSize = 20;
inline constexpr const char* kInviteDoneText = "操作成功！";

// The progress of the public test (InviteProgress), or none when the service refused it.
using InviteProgressHolder = core::AsyncValueHolder<std::optional<nlohmann::json>>;
// Fetched again by every opening of the centre; discarded by the session reset.
extern const core::Provider<InviteProgressHolder> invitationProgressProvider;

// One progress row: the label line, how much of the bar is filled (0 to 1), the percentage
// over the bar and the target under it. A target of 0 or less draws an empty bar and "0%"
// (a ratio that is not a finite number has no percentage).
struct InviteProgressLook {
  std::string label;
  double fill = 0;
  std::string percent;
  std::string target;
};
InviteProgressLook inviteProgressLook(const std::string& title, std::int64_t current,
                                      std::int64_t target);

// Row k (1 to 5) of the weekly timeline from `week` (data.weekRes).
struct WeeklyRankRow {
  std::string name;
  std::string avatarUrl;
  std::string line;
};
std::array<WeeklyRankRow, kWeeklyRankRows> weeklyRankRows(const std::vector<nlohmann::json>& week);

// The preview grid: min(total, 10) tiles; tiles 0 to 8 the avatars of the entries there
// (an entry the list lacks shows the default avatar), tile 9 the ellipsis.
struct InvitePreviewTile {
  bool ellipsis = false;
  std::string avatarUrl;
};
std::vector<InvitePreviewTile> invitePreviewTiles(int total,
                                                  const std::vector<nlohmann::json>& preview);

// The nickname, "邀请您加入【栎桥社区】\n邀请码：" and the code, with nothing between.
std::string inviteCopyText(const std::string& nickname, const std::string& code);

// The centre's side of loadInvitationCentre.
struct InvitationCentreSink {
  std::function<void(std::vector<nlohmann::json> week)> weeklyLoaded;
  std::function<void(std::vector<nlohmann::json> preview, int total)> previewLoaded;
};
// The rank, then (in either case) the first 9 invitees. A refused answer toasts its msg; a
// failure without an answer, or one that is not JSON, ends the load there silently. The
// page runs it in its own task scope, so nothing lands after it has closed.
core::Task<void> loadInvitationCentre(InvitationCentreSink sink);

// The rank answer's data (an object holding weekRes), or none; a refusal toasts its msg.
core::Task<std::optional<nlohmann::json>> loadInviteRank();
// The list under `key` of the rank data (empty when missing or not a list).
std::vector<nlohmann::json> inviteRankList(const nlohmann::json& data, const char* key);

// A page of invitees the service refused; its msg has been shown.
class InviteListRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Page `page` of 20 invitees (data.list, none when null). A refusal toasts its msg and
// throws InviteListRefused, so the list offers the retry instead of looking empty.
core::Task<std::vector<nlohmann::json>> loadInvitedPage(int page);

// The envelope of a code request: ok on code 1, else the msg to show (none when the answer
// is not JSON: nothing is shown then).
struct InviteCodeAnswer {
  bool ok = false;
  std::optional<std::string> msg;
};
InviteCodeAnswer decodeInviteCodeAnswer(const std::string& body);

}  // namespace me
