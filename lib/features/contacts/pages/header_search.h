// The header search of the messages tab: the service's search over users, groups and bots,
// 300 ms after the last change of the text, one request at a time; and what a tap on a
// result does.
//
//   auto search = container.get(contacts::headerSearchProvider);
//   search->searchDebounced("李");     // one request 300 ms later, the older one cancelled
//   search->clearHeaderSearch();       // nothing pending, nothing shown
//
// Main loop only; timers run on core::clock().
#pragma once

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace contacts {

inline constexpr auto kHeaderSearchDelay = std::chrono::milliseconds(300);
inline constexpr char kSearchReplaced[] = "新请求取消旧请求";
inline constexpr char kSearchCleared[] = "清空搜索";
inline constexpr char kSearchDisposed[] = "Notifier销毁";

// One titled group of the answer; `list` holds the result objects as the server sent them.
struct HeaderSearchSection {
  std::string title;
  std::vector<nlohmann::json> list;
  bool operator==(const HeaderSearchSection&) const = default;
};
using HeaderSearchSections = std::vector<HeaderSearchSection>;

// POST v1/search/home-search {word}; the answer body, or "" after a logged failure or a
// cancellation.
core::Task<std::string> homeSearch(std::string word, core::CancelToken cancel);

// The sections of a success answer (those whose list is null are left out); none for an
// answer of another shape.
std::optional<HeaderSearchSections> homeSearchSections(const nlohmann::json& answer);

class HeaderSearchNotifier : public core::Notifier<HeaderSearchSections> {
 public:
  HeaderSearchNotifier();

  void searchDebounced(std::string word);
  void clearHeaderSearch();

 protected:
  void onDispose() override;

 private:
  core::Task<void> runSearch(std::string word, core::CancelToken token);
  void cancelRequest(const char* reason);

  core::TimerHandle timer_;
  std::optional<core::CancelToken> request_;
};

extern const core::Provider<HeaderSearchNotifier> headerSearchProvider;

// A result's fields.
std::string searchResultTitle(const nlohmann::json& result);  // name, else nickname
std::string searchResultId(const nlohmann::json& result);     // friendId

// A tap on a result: its chat when it is in the address book, else an application without
// a remark (see searchApplyOutcome). Not waited for.
void onHeaderSearchResultTap(core::Container& container, const nlohmann::json& result);

}  // namespace contacts
