/*
 * Keeps the recent keywords by reading the stored list, reordering it in a pure function and
 * writing the whole list back.
 */
#include "features/community/search_history.h"

#include <algorithm>
#include <memory>

#include "core/prefs/preferences.h"
#include "core/prefs/shared_store.h"

namespace community {

std::vector<std::string> withSearchKeyword(std::vector<std::string> history,
                                           const std::string& keyword) {
  auto same = std::find(history.begin(), history.end(), keyword);
  if (same != history.end()) {
    history.erase(same);
  } else if (history.size() >= kSearchHistoryLimit) {
    // Room is made before the insertion: 10 entries shrink to 9, and the new keyword makes 10
    // again. A repeated keyword needs no cut, as its old entry is already gone.
    history.resize(kSearchHistoryLimit - 1);
  }
  history.insert(history.begin(), keyword);
  return history;
}

core::Task<std::vector<std::string>> SearchHistoryStore::loadSearchHistory() {
  auto opening = core::awaitPreferencesStore();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  co_return store->getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
}

core::Task<void> SearchHistoryStore::addSearchHistory(std::string keyword) {
  auto opening = core::awaitPreferencesStore();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  // Read and written back without a suspension in between, so two additions on the main loop
  // cannot overwrite each other's keyword.
  auto stored = store->getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
  store->setStringList(kSearchHistoryKey, withSearchKeyword(std::move(stored), keyword));
}

core::Task<void> SearchHistoryStore::clearSearchHistory() {
  auto opening = core::awaitPreferencesStore();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  store->setStringList(kSearchHistoryKey, {});
}

}  // namespace community
