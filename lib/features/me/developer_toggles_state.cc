/*
 * Decides which developer rows a user sees, from a comma-separated ID list in the settings, and
 * switches still GIF avatars.
 */
#include "features/me/developer_toggles_state.h"

#include <algorithm>

#include "app/startup/startup_prefs.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "ui/avatar/avatar.h"

namespace me {

namespace {

std::string trimmedDeveloperId(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  auto begin = std::find_if_not(text.begin(), text.end(), blank);
  // Stopping the backward search at begin makes blank text give an empty string.
  auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank);
  return std::string(begin, end.base());
}

}  // namespace

std::vector<std::string> splitDeveloperUserIds(const std::string& text) {
  std::vector<std::string> ids;
  std::size_t start = 0;
  // For "12, ,34" the pieces are "12", " " and "34"; the blank one is dropped, leaving two IDs.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string id = trimmedDeveloperId(text.substr(start, comma - start));
    if (!id.empty()) ids.push_back(std::move(id));
    start = comma + 1;
  }
  return ids;
}

std::vector<std::string> developerUserIds() {
  return splitDeveloperUserIds(core::settings().developerUserIds);
}

DeveloperRows developerRowsFor(const std::string& userId, const std::vector<std::string>& ids) {
  if (userId.empty() || ids.empty()) return {};
  // The first ID has a special place: with 7 and 9 listed, user 7 gets both rows, user 9 just
  // gifSwitch.
  return {.wsStatus = ids.front() == userId,
          .gifSwitch = std::find(ids.begin(), ids.end(), userId) != ids.end()};
}

void setGifAvatarStatic(bool still) {
  // Takes effect at once; it is saved only if a store exists.
  ui::setGifAvatarStatic(still);
  if (auto store = core::preferencesStore()) store->setBool(app::kGifAvatarStaticKey, still);
}

}  // namespace me
