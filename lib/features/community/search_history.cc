#include "features/community/search_history.h"

#include <algorithm>
#include <memory>

#include "core/prefs/preferences.h"

namespace community {

namespace {

// The process's store; opened here when start-up has not done it yet.
core::Task<std::shared_ptr<core::Preferences>> searchHistoryPreferences() {
  if (auto store = core::preferencesStore()) co_return store;
  std::string path = core::Preferences::defaultPath();
  auto opened = core::Preferences::open(std::move(path));
  auto store = co_await std::move(opened);
  if (!core::preferencesStore()) core::setPreferencesStore(store);
  co_return core::preferencesStore();
}

}  // namespace

std::vector<std::string> withSearchKeyword(std::vector<std::string> history,
                                           const std::string& keyword) {
  auto same = std::find(history.begin(), history.end(), keyword);
  if (same != history.end()) {
    history.erase(same);
  } else if (history.size() >= kSearchHistoryLimit) {
    history.resize(kSearchHistoryLimit - 1);
  }
  history.insert(history.begin(), keyword);
  return history;
}

core::Task<std::vector<std::string>> SearchHistoryStore::loadSearchHistory() {
  auto opening = searchHistoryPreferences();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  co_return store->getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
}

core::Task<void> SearchHistoryStore::addSearchHistory(std::string keyword) {
  auto opening = searchHistoryPreferences();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  auto stored = store->getStringList(kSearchHistoryKey).value_or(std::vector<std::string>{});
  store->setStringList(kSearchHistoryKey, withSearchKeyword(std::move(stored), keyword));
}

core::Task<void> SearchHistoryStore::clearSearchHistory() {
  auto opening = searchHistoryPreferences();
  std::shared_ptr<core::Preferences> store = co_await std::move(opening);
  store->setStringList(kSearchHistoryKey, {});
}

}  // namespace community
