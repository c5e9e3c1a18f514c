// The edit history of one message, as its view pages through it: the earlier versions in
// the order the service lists them, ten a page. The view owns the notifier and shows its
// state; creating the view starts the first page (start()), its "点击加载更多" asks for the
// next (loadMore()). Main loop only.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"

namespace chat {

inline constexpr int kEditRecordsPerPage = 10;

struct EditHistoryState {
  std::string msgId;
  // Record objects as the service sends them: contentOld (JSON text), contentType, msgTime.
  std::vector<nlohmann::json> records;
  // The page asked for, or after a failed or refused one the last page that arrived (0:
  // none yet), so the next loadMore() asks for the missing page.
  int page = 1;
  bool hasMore = true;
  bool noData = false;
  bool loading = true;
};

class EditHistoryNotifier : public core::Notifier<EditHistoryState> {
 public:
  explicit EditHistoryNotifier(std::string msgId);

  // The first page, not waited for.
  void start();
  // While more pages are listed and none is on its way: the next page, not waited for.
  void loadMore();

  // While hasMore: fetches the current page and applies it. A failed request toasts
  // "网络错误，请稍后重试", ends the loading and is raised; the same page is asked for
  // again next time.
  core::Task<void> loadEditRecordsPage();
  // One page's answer: code 1 adds its data.list (a short page ends the paging); another
  // code toasts msg, and the page counts as not arrived.
  void applyEditRecordPage(const std::string& body);

 private:
  std::shared_ptr<bool> fetching_ = std::make_shared<bool>(false);
};

}  // namespace chat
