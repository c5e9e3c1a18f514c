// The history search of one chat: the service searches (the word goes as typed), newest hits
// first, 30 a page; one request runs at a time and each cancel names its reason. Owned by
// the history page; nothing survives it. Main loop only.
//
//   contacts::ChatHistorySearch search("200001", proto::CT_GROUP);
//   search.onChange = [&](contacts::ChatHistoryChange c) { redraw(c); };
//   search.setWord("会议");
//   search.searchChatHistory();     // Enter
//   search.loadMoreChatHistory();   // the list's end reached
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/async/cancel_token.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/enums.pb.h"

namespace contacts {

inline constexpr int kChatHistoryPageSize = 30;
inline constexpr std::int64_t kChatHistoryFirstCursor = 9999999999999;
inline constexpr char kHistoryNewSearch[] = "新搜索取消旧请求";
inline constexpr char kHistoryLoadMore[] = "加载更多取消旧请求";
inline constexpr char kHistoryDisposed[] = "页面销毁";

struct ChatHistoryFilter {
  const char* title;
  const char* type;
};
inline constexpr ChatHistoryFilter kChatHistoryFilters[] = {
    {"全部", "all"}, {"图片", "2"}, {"视频", "10"}, {"文件", "4"}};

// POST v1/search/chat-search with `body` (its keys kept in order); the answer's body, or ""
// after a logged failure or a cancellation.
core::Task<std::string> chatSearch(nlohmann::ordered_json body, core::CancelToken cancel);

// The request body: word, chatId, chatType, type, size, time, direction.
nlohmann::ordered_json chatSearchBody(const std::string& word, const std::string& chatId,
                                      proto::ChatType chatType, const std::string& type,
                                      std::int64_t time);

// A hit's fields, whatever JSON type the server used (numbers as decimal text and back).
std::string historyText(const nlohmann::json& hit, const char* key);
std::int64_t historyNumber(const nlohmann::json& hit, const char* key);

// What one form field shows: by its type, "未填写", "未选择", "是"/"否" or its value.
std::string chatHistoryFormValue(const nlohmann::json& field);

// What changed: the whole list (none, empty or a first page), or `count` hits appended.
struct ChatHistoryChange {
  bool reset = true;
  int from = 0;
  int count = 0;
};

class ChatHistorySearch {
 public:
  using Request =
      std::function<core::Task<std::string>(nlohmann::ordered_json body, core::CancelToken)>;

  ChatHistorySearch(std::string chatId, proto::ChatType chatType);
  // Cancels a running request ("页面销毁").
  ~ChatHistorySearch();
  ChatHistorySearch(const ChatHistorySearch&) = delete;
  ChatHistorySearch& operator=(const ChatHistorySearch&) = delete;

  // Replaces chatSearch (tests watch the tokens).
  void setRequest(Request request) { request_ = std::move(request); }

  void setWord(std::string word) { word_ = std::move(word); }
  const std::string& word() const { return word_; }
  // Selects a filter's type: the results become none and a new search starts.
  void selectFilter(const std::string& type);
  const std::string& filter() const { return filter_; }

  // A new search: what is shown stays until its answer replaces it.
  void searchChatHistory();
  // The next page after the last hit held. Runs only with hits held, while more may come
  // and no new search waits; its answer joins only the search it continues.
  void loadMoreChatHistory();

  // None: nothing searched yet (or a filter's search on its way).
  const std::optional<std::vector<nlohmann::json>>& results() const { return results_; }
  bool hasMore() const { return hasMore_; }
  bool searching() const { return searching_; }
  bool loadingMore() const { return loadingMore_; }

  std::function<void(const ChatHistoryChange&)> onChange;

 private:
  core::Task<void> runSearch(nlohmann::ordered_json body, core::CancelToken token,
                             std::uint64_t generation);
  core::Task<void> runLoadMore(nlohmann::ordered_json body, core::CancelToken token,
                               std::uint64_t generation);
  core::CancelToken replaceToken(const char* reason);
  void finished(const core::CancelToken& token);
  void changed(const ChatHistoryChange& change);

  std::string chatId_;
  proto::ChatType chatType_;
  std::string word_;
  std::string filter_ = kChatHistoryFilters[0].type;
  std::optional<std::vector<nlohmann::json>> results_;
  // The ids in results_, so a page is checked for repeats without walking all hits held.
  std::unordered_set<std::string> heldIds_;
  bool hasMore_ = true;
  bool searching_ = false;
  bool loadingMore_ = false;
  // Counts the new searches: a page belongs to the search it was asked for.
  std::uint64_t generation_ = 0;
  std::optional<core::CancelToken> token_;
  Request request_;
  core::TaskScope tasks_;
};

}  // namespace contacts
