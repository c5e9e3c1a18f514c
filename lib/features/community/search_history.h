// The community search's keyword history in the preferences store: a list of texts under
// SEARCH_HISTORY_KEY, newest first, at most 10, without duplicates (exact comparison; the
// keywords are kept as typed, blanks included). It outlives the search page. Main loop only.
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"

namespace community {

inline constexpr char kSearchHistoryKey[] = "SEARCH_HISTORY_KEY";
inline constexpr std::size_t kSearchHistoryLimit = 10;

// `history` with `keyword` put first: an equal entry moves to the front, else the oldest
// goes once the list is full.
std::vector<std::string> withSearchKeyword(std::vector<std::string> history,
                                           const std::string& keyword);

class SearchHistoryStore {
 public:
  // The stored list; empty when none is stored.
  core::Task<std::vector<std::string>> loadSearchHistory();
  core::Task<void> addSearchHistory(std::string keyword);
  core::Task<void> clearSearchHistory();
};

}  // namespace community
