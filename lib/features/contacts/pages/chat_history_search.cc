/*
 * Searches one chat's messages page by page and turns loosely typed JSON fields into display text.
 * A new search or a next page builds a request body, replaces the held cancel token and spawns a
 * coroutine; its answer is parsed into hits, stored, and announced through onChange. The token and
 * a generation counter decide after the wait whether an answer still belongs to the current
 * search. A next page takes its cursor from the last hit held, so it needs a first page with hits.
 */
#include "features/contacts/pages/chat_history_search.h"

#include <exception>
#include <utility>

#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/text/json_text.h"

namespace contacts {

namespace {

constexpr char kChatSearchPath[] = "v1/search/chat-search";
constexpr int kChatSearchDirection = 1;
constexpr char kFormUnfilled[] = "未填写";
constexpr char kFormUnselected[] = "未选择";
constexpr char kCheckboxJoin[] = "，";

// The hits of an answer's data.list: none when the answer has no data object (it changes
// nothing), an empty list for a null list.
std::optional<std::vector<nlohmann::json>> historyAnswerHits(const std::string& text) {
  const nlohmann::json answer = core::parseJson(text);
  if (!answer.is_object()) return std::nullopt;
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  std::vector<nlohmann::json> hits;
  const auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return hits;
  for (const nlohmann::json& hit : *list) {
    // Entries that are not objects are dropped, so results_ holds objects alone.
    if (hit.is_object()) hits.push_back(hit);
  }
  return hits;
}

// A missing key, null and "" count as empty; a number or false does not.
bool historyFieldEmpty(const nlohmann::json& field, const char* key) {
  const auto it = field.find(key);
  if (it == field.end() || it->is_null()) return true;
  return it->is_string() && it->get_ref<const std::string&>().empty();
}

}  // namespace

// An exception from the request, a cancellation's included, is logged and becomes "", so the
// awaiting coroutine needs no handler of its own.
core::Task<std::string> chatSearch(nlohmann::ordered_json body, core::CancelToken cancel) {
  try {
    auto request =
        core::ApiClient::instance().json().postJson(kChatSearchPath, std::move(body), cancel);
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (...) {
    core::appLog("[聊天记录] 搜索失败: " + core::describeError(std::current_exception()));
  }
  co_return std::string();
}

nlohmann::ordered_json chatSearchBody(const std::string& word, const std::string& chatId,
                                      proto::ChatType chatType, const std::string& type,
                                      std::int64_t time) {
  // An ordered_json keeps insertion order, so the order of these assignments is the order of the
  // keys sent.
  nlohmann::ordered_json body;
  body["word"] = word;
  body["chatId"] = chatId;
  body["chatType"] = static_cast<int>(chatType);
  body["type"] = type;
  body["size"] = kChatHistoryPageSize;
  body["time"] = time;
  body["direction"] = kChatSearchDirection;
  return body;
}

// Fractions are cut, so 12.9 gives "12". A missing key, null, a boolean, an array or an object
// gives "", which a caller cannot tell from an empty string.
std::string historyText(const nlohmann::json& hit, const char* key) {
  if (!hit.is_object()) return {};
  const auto it = hit.find(key);
  if (it == hit.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number_float()) return std::to_string(static_cast<std::int64_t>(it->get<double>()));
  return {};
}

std::int64_t historyNumber(const nlohmann::json& hit, const char* key) {
  if (!hit.is_object()) return 0;
  const auto it = hit.find(key);
  if (it == hit.end()) return 0;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) return static_cast<std::int64_t>(it->get<double>());
  if (it->is_string()) {
    try {
      std::size_t used = 0;
      const std::string& s = it->get_ref<const std::string&>();
      const long long n = std::stoll(s, &used);
      // The whole string has to be the number: "12" gives 12, while "12a" stops after 2 of 3
      // characters and gives 0. Empty or out-of-range text throws in stoll and also ends as 0.
      return used == s.size() ? n : 0;
    } catch (const std::exception&) {
      return 0;
    }
  }
  return 0;
}

std::string chatHistoryFormValue(const nlohmann::json& field) {
  if (!field.is_object()) return {};
  const std::string type = historyText(field, "type");
  if (type == "input") {
    const auto it = field.find("value");
    // An input with the value "" shows as empty text; a textarea with "" shows the unfilled text
    // instead.
    return it == field.end() || it->is_null() ? kFormUnfilled : historyText(field, "value");
  }
  if (type == "textarea") {
    return historyFieldEmpty(field, "value") ? kFormUnfilled : historyText(field, "value");
  }
  if (type == "radio" || type == "select") {
    return historyFieldEmpty(field, "selectValue") ? kFormUnselected
                                                   : historyText(field, "selectValue");
  }
  if (type == "switch") {
    const auto it = field.find("value");
    // Only a JSON true counts as on; the number 1 or the text "true" shows "否".
    return it != field.end() && it->is_boolean() && it->get<bool>() ? "是" : "否";
  }
  if (type == "checkbox") {
    std::string joined;
    const auto it = field.find("selectValues");
    if (it != field.end() && it->is_array()) {
      for (const nlohmann::json& value : *it) {
        if (!joined.empty()) joined += kCheckboxJoin;
        // Values that are not strings are written as JSON, so ["a", 2] shows "a，2".
        joined += value.is_string() ? value.get<std::string>() : value.dump();
      }
    }
    return joined.empty() ? kFormUnselected : joined;
  }
  return {};
}

ChatHistorySearch::ChatHistorySearch(std::string chatId, proto::ChatType chatType)
    : chatId_(std::move(chatId)), chatType_(chatType), request_(&chatSearch) {}

ChatHistorySearch::~ChatHistorySearch() {
  // Cleared before the cancel, so nothing the cancel sets off can call back into the owner.
  onChange = nullptr;
  if (token_) token_->cancel(kHistoryDisposed);
}

// token_ keeps a copy of the token handed out; the next request or the destructor cancels the
// running one through it.
core::CancelToken ChatHistorySearch::replaceToken(const char* reason) {
  if (token_) token_->cancel(reason);
  core::CancelToken token;
  token_ = token;
  return token;
}

void ChatHistorySearch::changed(const ChatHistoryChange& change) {
  if (onChange) onChange(change);
}

void ChatHistorySearch::selectFilter(const std::string& type) {
  filter_ = type;
  // Emptied before the change is announced, so the listener already finds no results when it
  // redraws.
  results_.reset();
  heldIds_.clear();
  changed({});
  searchChatHistory();
}

void ChatHistorySearch::searchChatHistory() {
  hasMore_ = true;
  core::CancelToken token = replaceToken(kHistoryNewSearch);
  searching_ = true;
  // A cancelled page returns before it clears this flag, so the new search clears it here.
  loadingMore_ = false;
  const std::uint64_t generation = ++generation_;
  nlohmann::ordered_json body =
      chatSearchBody(word_, chatId_, chatType_, filter_, kChatHistoryFirstCursor);
  tasks_.spawn(runSearch(std::move(body), std::move(token), generation));
}

void ChatHistorySearch::loadMoreChatHistory() {
  // An empty result has no last hit to take the cursor from. A page already loading is no reason
  // to refuse: the new call cancels it and asks again.
  if (!hasMore_ || searching_ || !results_ || results_->empty()) return;
  core::CancelToken token = replaceToken(kHistoryLoadMore);
  loadingMore_ = true;
  const std::int64_t cursor = historyNumber(results_->back(), "time");
  nlohmann::ordered_json body = chatSearchBody(word_, chatId_, chatType_, filter_, cursor);
  tasks_.spawn(runLoadMore(std::move(body), std::move(token), generation_));
}

// Clears the token only while it is still this request's, so a newer request stays cancellable.
void ChatHistorySearch::finished(const core::CancelToken& token) {
  // A request that has ended is not cancelled by the next one.
  if (token_ && *token_ == token) token_.reset();
}

core::Task<void> ChatHistorySearch::runSearch(nlohmann::ordered_json body,
                                              core::CancelToken token, std::uint64_t generation) {
  auto request = request_(std::move(body), token);
  const std::string text = co_await std::move(request);
  // The token is the coroutine's own copy and is tested first, so a cancelled run returns before
  // it reads a member.
  if (token.isCancelled() || generation != generation_) co_return;
  finished(token);
  searching_ = false;
  auto hits = historyAnswerHits(text);
  if (!hits) {
    // Failed or without data: what is shown stays.
    changed({.reset = false, .from = 0, .count = 0});
    co_return;
  }
  results_ = std::move(*hits);
  heldIds_.clear();
  for (const nlohmann::json& hit : *results_) heldIds_.insert(historyText(hit, "id"));
  changed({});
}

core::Task<void> ChatHistorySearch::runLoadMore(nlohmann::ordered_json body,
                                                core::CancelToken token,
                                                std::uint64_t generation) {
  auto request = request_(std::move(body), token);
  const std::string text = co_await std::move(request);
  if (token.isCancelled() || generation != generation_ || !results_) co_return;
  finished(token);
  loadingMore_ = false;
  auto hits = historyAnswerHits(text);
  // hasMore_ stays true, so reaching the end again can ask for the same page.
  if (!hits) co_return;
  if (hits->empty()) {
    hasMore_ = false;
    changed({.reset = false, .from = 0, .count = 0});
    co_return;
  }
  const int from = static_cast<int>(results_->size());
  for (nlohmann::json& hit : *hits) {
    // insert reports false for an id already held, which skips hits repeated across the page
    // border. With 30 held and a page of 30 that repeats 2, from is 30 and count is 28.
    if (heldIds_.insert(historyText(hit, "id")).second) results_->push_back(std::move(hit));
  }
  // Counts the page as received, repeats included, so the 28 new hits of a full page do not end
  // the paging.
  if (static_cast<int>(hits->size()) < kChatHistoryPageSize) hasMore_ = false;
  changed({.reset = false, .from = from, .count = static_cast<int>(results_->size()) - from});
}

}  // namespace contacts
