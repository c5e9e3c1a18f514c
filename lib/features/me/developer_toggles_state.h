// The hidden developer switches: who sees them, the realtime-status switch (kept in memory
// only) and the still-GIF avatar switch, which the settings share.
//
//   const auto rows = me::developerRowsFor(core::currentUser.userid(), me::developerUserIds());
//   if (rows.gifSwitch) ...
//   me::setGifAvatarStatic(true);  // the flag now; "gifAvatarStatic" stored, not waited for
#pragma once

#include <string>
#include <vector>

#include "core/state/provider.h"

namespace me {

inline constexpr char kGifStaticToast[] = "设置成功，重启软件后生效";

// The "WS 状态显示" switch: false at each launch and never stored.
inline const core::Provider<core::StateHolder<bool>> wsStatusDisplayProvider =
    core::stateProvider("wsStatusDisplayProvider", false);

// The setting developerUserIds: ids separated by commas, blanks around them dropped, empty
// entries left out.
std::vector<std::string> splitDeveloperUserIds(const std::string& text);
std::vector<std::string> developerUserIds();

// The first id sees both switches, any listed id the GIF switch; nobody else (and no empty
// id) sees either.
struct DeveloperRows {
  bool wsStatus = false;
  bool gifSwitch = false;
  bool operator==(const DeveloperRows&) const = default;
};
DeveloperRows developerRowsFor(const std::string& userId, const std::vector<std::string>& ids);

// Sets the process-wide still-GIF flag of the avatars and, once start-up has opened the
// preferences store, writes "gifAvatarStatic" (not waited for). Avatars already drawn keep
// their look until they are built again.
void setGifAvatarStatic(bool still);

}  // namespace me
