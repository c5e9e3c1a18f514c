#include "features/chat/edit_history.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/chat/message_api.h"

namespace chat {

namespace {

constexpr int kEditRecordsOk = 1;
constexpr char kEditRecordsNetworkError[] = "网络错误，请稍后重试";

// Clears a flag when the page is done, also when its task is destroyed where it waits.
// Shared, since the notifier's own members are gone when its tasks are destroyed.
struct FetchingReset {
  std::shared_ptr<bool> flag;
  ~FetchingReset() { *flag = false; }
};

}  // namespace

namespace {

EditHistoryState firstEditHistoryState(std::string msgId) {
  EditHistoryState state;
  state.msgId = std::move(msgId);
  return state;
}

}  // namespace

EditHistoryNotifier::EditHistoryNotifier(std::string msgId)
    : Notifier(firstEditHistoryState(std::move(msgId)), "edit history closed") {}

void EditHistoryNotifier::start() { spawn(loadEditRecordsPage()); }

void EditHistoryNotifier::loadMore() {
  if (*fetching_ || !state().hasMore) return;
  EditHistoryState next = state();
  ++next.page;
  next.loading = true;
  setState(std::move(next));
  spawn(loadEditRecordsPage());
}

core::Task<void> EditHistoryNotifier::loadEditRecordsPage() {
  if (!state().hasMore || *fetching_) co_return;
  *fetching_ = true;
  FetchingReset reset{fetching_};
  const EditHistoryState before = state();
  std::string body;
  try {
    auto request = listEditRecords(before.msgId, before.page);
    body = co_await std::move(request);
  } catch (...) {
    // Back to the last page that arrived (0 for none), so the footer's next tap asks for
    // this page again instead of skipping it; a failed first page ends its spinner too.
    EditHistoryState next = state();
    next.page = before.page - 1;
    next.loading = false;
    setState(std::move(next));
    app::showToast(kEditRecordsNetworkError);
    throw;
  }
  applyEditRecordPage(body);
}

void EditHistoryNotifier::applyEditRecordPage(const std::string& body) {
  EditHistoryState next = state();
  next.loading = false;
  const nlohmann::json answer = core::parseJson(body);
  const auto code = answer.is_object() ? answer.find("code") : answer.end();
  if (!answer.is_object() || code == answer.end() || !code->is_number_integer() ||
      code->get<int>() != kEditRecordsOk) {
    // A refused page has not arrived either: the next tap asks for it again.
    next.page = std::max(0, next.page - 1);
    setState(std::move(next));
    const auto msg = answer.is_object() ? answer.find("msg") : answer.end();
    if (answer.is_object() && msg != answer.end() && msg->is_string()) {
      app::showToast(msg->get<std::string>());
    } else {
      core::appLog("编辑记录的回复无法解析");
    }
    return;
  }
  std::vector<nlohmann::json> list;
  if (const auto data = answer.find("data"); data != answer.end() && data->is_object()) {
    if (const auto l = data->find("list"); l != data->end() && l->is_array()) {
      for (const auto& record : *l) list.push_back(record);
    }
  }
  const bool shortPage = list.size() < static_cast<std::size_t>(kEditRecordsPerPage);
  if (next.page <= 1) {
    next.noData = list.empty();
    next.records = std::move(list);
    if (next.noData) next.hasMore = false;
  } else {
    for (auto& record : list) next.records.push_back(std::move(record));
  }
  if (shortPage) next.hasMore = false;
  setState(std::move(next));
}

}  // namespace chat
