/*
 * Runs the header search and acts on a tapped result. A text change restarts a timer; when it
 * fires, one cancellable request goes out, its answer is parsed into sections and these become the
 * notifier's state, which the panel listens to. A tap opens the chat of a known contact or sends
 * an application and carries out its outcome. State changes only on a well-formed success answer
 * or a clear.
 */
#include "features/contacts/pages/header_search.h"

#include <exception>
#include <utility>

#include "app/shell/shell_slots.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/proto/lookups.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/contacts/address_book_cache.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/friend_apply.h"
#include "features/contacts/pages/add_target.h"
#include "features/contacts/pages/open_target_chat.h"

namespace contacts {

namespace {

constexpr char kHomeSearchPath[] = "v1/search/home-search";
constexpr char kSearchFailed[] = "网络错误";

// Accepts integers as well as strings, so an id sent as 42 reads as "42"; a missing key, null or
// another type gives an empty string.
std::string textField(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return {};
}

std::int64_t numberField(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return 0;
  auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Takes id by value because the task is detached and outlives the caller's strings; the container
// is held by reference and must outlive the request. A failed request is logged and ends here,
// without a toast.
core::Task<void> applyFromSearch(core::Container& container, std::string id, proto::ChatType kind,
                                 std::int64_t alwaysAgree) {
  std::string answer;
  try {
    auto request = sendFriendApply(id, kind, "");
    answer = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(std::string("[search] apply failed: ") + e.what());
    co_return;
  }
  // The outcome decides the steps. Its toast is shown once, either before the refreshes or after
  // the chat has been opened, as toastAfterOpen says.
  const SearchApplyOutcome outcome = searchApplyOutcome(kind, alwaysAgree, id, answer);
  if (!outcome.toast.empty() && !outcome.toastAfterOpen) app::showToast(outcome.toast);
  if (outcome.reloadAddressBook) {
    reloadAddressBookCache().detach();
    invalidateAddressBookHolders(container);
  }
  if (outcome.refreshConversations) {
    if (auto& refresh = app::shellSlots().refreshConversations) refresh().detach();
  }
  if (!outcome.openChatId.empty()) openTargetChat(container, outcome.openChatId);
  if (!outcome.toast.empty() && outcome.toastAfterOpen) app::showToast(outcome.toast);
}

}  // namespace

core::Task<std::string> homeSearch(std::string word, core::CancelToken cancel) {
  try {
    nlohmann::ordered_json body = {{"word", word}};
    auto request = core::ApiClient::instance().json().postJson(kHomeSearchPath, std::move(body),
                                                               std::move(cancel));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    core::appLog(std::string("[search] home search failed: ") + e.what());
  }
  co_return std::string();
}

// An empty outer list gives an empty vector, which clears the shown results, while nullopt makes
// runSearch keep them. A section whose own list is an empty array stays, with just its title.
std::optional<HeaderSearchSections> homeSearchSections(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return std::nullopt;
  HeaderSearchSections sections;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    auto results = entry.find("list");
    if (results == entry.end() || !results->is_array()) continue;
    HeaderSearchSection section;
    section.title = textField(entry, "title");
    for (const nlohmann::json& result : *results) {
      if (result.is_object()) section.list.push_back(result);
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

HeaderSearchNotifier::HeaderSearchNotifier() : Notifier(HeaderSearchSections{}, kSearchDisposed) {}

// Each call drops both the waiting timer and the running request. Changes at 0, 100 and 200 ms
// therefore send one request, at 500 ms, with the last word.
void HeaderSearchNotifier::searchDebounced(std::string word) {
  if (disposed()) return;
  timer_.cancel();
  cancelRequest(kSearchReplaced);
  timer_ = core::clock().schedule(kHeaderSearchDelay, [this, word = std::move(word)] {
    // The token is made when the timer fires, so request_ refers to a request that was really
    // started; runSearch gets a copy to check after its wait.
    core::CancelToken token;
    request_ = token;
    own(token);
    spawn(runSearch(word, token));
  });
}

// Cancelling comes before the empty state, so a late answer meets a cancelled token in runSearch
// and cannot bring results back.
void HeaderSearchNotifier::clearHeaderSearch() {
  if (disposed()) return;
  timer_.cancel();
  cancelRequest(kSearchCleared);
  setState({});
}

void HeaderSearchNotifier::onDispose() {
  timer_.cancel();
  cancelRequest(kSearchDisposed);
}

void HeaderSearchNotifier::cancelRequest(const char* reason) {
  if (request_) request_->cancel(reason);
  request_.reset();
}

core::Task<void> HeaderSearchNotifier::runSearch(std::string word, core::CancelToken token) {
  auto request = homeSearch(word, token);
  const std::string text = co_await std::move(request);
  // Failed or cancelled: what is shown stays.
  if (text.empty() || token.isCancelled()) co_return;
  const nlohmann::json answer = core::parseJson(text);
  if (!answer.is_object()) co_return;
  auto code = answer.find("code");
  // Only the integer 1 counts as success; a missing code, the string "1" or another number shows
  // the toast and leaves the sections as they were.
  if (code == answer.end() || !code->is_number_integer() || code->get<std::int64_t>() != 1) {
    app::showToast(kSearchFailed);
    co_return;
  }
  if (auto sections = homeSearchSections(answer)) setState(std::move(*sections));
}

const core::Provider<HeaderSearchNotifier> headerSearchProvider{
    "headerSearchProvider",
    [](core::Container&) { return core::makeHolder<HeaderSearchNotifier>(); }};

std::string searchResultTitle(const nlohmann::json& result) {
  std::string name = textField(result, "name");
  return name.empty() ? textField(result, "nickname") : name;
}

std::string searchResultId(const nlohmann::json& result) { return textField(result, "friendId"); }

// Without an integer friendType the number is 0, and a number that maps to no chat type becomes
// CT_UNKNOWN. The application runs detached, so the tap returns at once.
void onHeaderSearchResultTap(core::Container& container, const nlohmann::json& result) {
  const std::string id = searchResultId(result);
  if (isInAddressBook(container, id)) {
    openTargetChat(container, id);
    return;
  }
  const proto::ChatType kind =
      core::chatTypeFromNumber(numberField(result, "friendType")).value_or(proto::CT_UNKNOWN);
  applyFromSearch(container, id, kind, numberField(result, "alwaysAgree")).detach();
}

}  // namespace contacts
