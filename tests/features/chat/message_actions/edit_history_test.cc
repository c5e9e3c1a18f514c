// The edit history's paging against the stand-in's records: pages of 10, a short page ends
// it, an empty first page has no data, a refusal toasts, a failed page is asked again.
#include <string>
#include <vector>

#include "core/state/holder.h"
#include "features/chat/edit_history.h"
#include "tests/features/chat/message_actions/actions_test_env.h"

namespace {

constexpr char kRecordsPath[] = "v1/msg/list-message-edit-record";

std::vector<nlohmann::json> records(int count) {
  std::vector<nlohmann::json> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(standin::editRecord("第" + std::to_string(i) + "版", 1, 1733000000000 + i));
  }
  return out;
}

class EditHistory : public actionstest::ActionsTest {
 protected:
  std::shared_ptr<chat::EditHistoryNotifier> history(const std::string& msgId) {
    return core::makeHolder<chat::EditHistoryNotifier>(msgId);
  }
  // Runs the loop until no page is on its way.
  static bool settled(const chat::EditHistoryNotifier& h) {
    return testsupport::runLoopUntil([&] { return !h.state().loading; });
  }
  nlohmann::json lastRequest() const {
    return nlohmann::json::parse(service_->requestsTo(kRecordsPath).back().body);
  }
};

TEST_F(EditHistory, PagesOfTenThenAShortPageEndThePaging) {
  actions_->setEditRecords("m1", records(23));
  auto h = history("m1");
  EXPECT_TRUE(h->state().loading);
  h->start();

  struct Page {
    std::size_t records;
    bool hasMore;
  };
  const std::vector<Page> pages = {{10, true}, {20, true}, {23, false}};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    if (i > 0) h->loadMore();
    ASSERT_TRUE(settled(*h));
    EXPECT_EQ(h->state().page, static_cast<int>(i + 1));
    EXPECT_EQ(h->state().records.size(), pages[i].records);
    EXPECT_EQ(h->state().hasMore, pages[i].hasMore);
    EXPECT_FALSE(h->state().noData);
    EXPECT_EQ(lastRequest(),
              (nlohmann::json{{"msgId", "m1"}, {"size", 10}, {"page", static_cast<int>(i + 1)}}));
  }
  // In the order listed, as sent.
  EXPECT_EQ(h->state().records.front().value("msgTime", std::int64_t{0}), 1733000000001);
  EXPECT_EQ(h->state().records.back().value("msgTime", std::int64_t{0}), 1733000000023);

  // The end reached: no further request.
  h->loadMore();
  testsupport::drainLoop();
  EXPECT_EQ(service_->requestsTo(kRecordsPath).size(), 3u);
  EXPECT_EQ(h->state().page, 3);
}

TEST_F(EditHistory, EmptyRefusedAndFailedPages) {
  // No records: no data, nothing more.
  auto empty = history("none");
  empty->start();
  ASSERT_TRUE(settled(*empty));
  EXPECT_TRUE(empty->state().noData);
  EXPECT_FALSE(empty->state().hasMore);
  EXPECT_TRUE(empty->state().records.empty());

  // Exactly ten: more is offered; the next page comes back empty and ends it.
  actions_->setEditRecords("ten", records(10));
  auto ten = history("ten");
  ten->start();
  ASSERT_TRUE(settled(*ten));
  EXPECT_TRUE(ten->state().hasMore);
  // A failed later page: the same page is asked for again, nothing is lost.
  actions_->setHttpStatus(500);
  ten->loadMore();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo(kRecordsPath).size() == 3u && !ten->state().loading; }));
  EXPECT_EQ(ten->state().page, 1);
  EXPECT_EQ(ten->state().records.size(), 10u);
  EXPECT_TRUE(ten->state().hasMore);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"网络错误，请稍后重试"});
  actions_->accept();
  ten->loadMore();
  ASSERT_TRUE(settled(*ten));
  EXPECT_EQ(lastRequest().value("page", 0), 2);
  EXPECT_EQ(ten->state().records.size(), 10u);
  EXPECT_FALSE(ten->state().hasMore);
  EXPECT_FALSE(ten->state().noData);

  // A refusal shows the service's msg and ends the loading.
  auto refused = history("m1");
  refused->applyEditRecordPage(standin::jsonEnvelope(nullptr, 0, "记录不存在"));
  EXPECT_FALSE(refused->state().loading);
  EXPECT_TRUE(refused->state().hasMore);
  EXPECT_EQ(toastTexts(), (std::vector<std::string>{"网络错误，请稍后重试", "记录不存在"}));
}

}  // namespace
