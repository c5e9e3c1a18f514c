// The history search's requests and paging: the body's keys in order, the cursor, the
// filters, "无结果", repeated hits, where paging ends, the cancel reasons, a scroll to the
// end while a new search waits, answers without data, and "定位".
#include <gtkmm/button.h>

#include <set>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "tests/features/contacts/history/history_env.h"
#include "ui/lists/lazy_list.h"

namespace historytest {
namespace {

using namespace std::chrono_literals;

class ChatHistoryTest : public HistoryTest {};

// Pages hold 30 hits, so 75 come as 30, 30 and 15, and the short third page ends the paging. Each
// later request carries the time of the oldest hit held: h75 to h46 end at 46000, h45 to h16 at
// 16000.
TEST_F(ChatHistoryTest, TheBodyKeepsItsKeysAndPagesFromTheLastHitHeld) {
  search_->setHits(kChat, textHits(75));
  ASSERT_NE(open(), nullptr);
  EXPECT_EQ(page()->placeholderText(), contacts::kChatHistoryIdle);
  searchFor("");
  ASSERT_EQ(heldHits(), 30u);
  EXPECT_EQ(page()->placeholderText(), "");
  loadMore();
  loadMore();
  EXPECT_EQ(heldHits(), 75u);
  EXPECT_FALSE(page()->search().hasMore());
  loadMore();  // paging ended: nothing is asked
  const auto sent = search_->requests();
  ASSERT_EQ(sent.size(), 3u);
  const std::vector<std::string> keys = {"word", "chatId", "chatType", "type",
                                         "size", "time",   "direction"};
  std::vector<std::string> got;
  // A plain nlohmann::json object would list its keys alphabetically, so this comparison needs
  // recorded bodies that keep the order they were written in.
  for (const auto& [key, value] : sent[0].items()) got.push_back(key);
  EXPECT_EQ(got, keys);
  EXPECT_EQ(sent[0]["word"], "");
  EXPECT_EQ(sent[0]["chatId"], kChat);
  EXPECT_EQ(sent[0]["chatType"], 2);
  EXPECT_EQ(sent[0]["type"], "all");
  EXPECT_EQ(sent[0]["size"], 30);
  // With no hit held yet, the cursor is a time above every hit's; the newest here is 75000.
  EXPECT_EQ(sent[0]["time"], 9999999999999LL);
  EXPECT_EQ(sent[0]["direction"], 1);
  EXPECT_EQ(sent[1]["time"], 46000);  // h46, the 30th hit
  EXPECT_EQ(sent[2]["time"], 16000);
}

TEST_F(ChatHistoryTest, TheWordGoesAsTypedAndAFilterSendsItsType) {
  auto hits = textHits(3);
  hits.push_back(standin::chatSearchHit("img", 9, 2, R"({"imageName":"a.png"})", 9000));
  search_->setHits(kChat, hits);
  ASSERT_NE(open(), nullptr);
  // The hits read "消息 3" and so on, with a blank after the word but none before it, so a match
  // here would mean that the page had trimmed the word.
  searchFor(" 消息 ");
  EXPECT_EQ(search_->requests().back()["word"], " 消息 ");
  EXPECT_EQ(page()->placeholderText(), contacts::kChatHistoryNone);  // nothing has the blanks
  const std::vector<std::pair<int, std::string>> filters = {{1, "2"}, {2, "10"}, {3, "4"}, {0, "all"}};
  page()->entry().set_text("");
  // Filter 0 goes last so that the list ends unfiltered: 3 texts and 1 picture make the 4 hits
  // checked below.
  for (const auto& [index, type] : filters) {
    page()->pressFilter(index);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
    EXPECT_EQ(search_->requests().back()["type"], type);
    EXPECT_EQ(page()->search().filter(), type);
    EXPECT_TRUE(page()->filterButton(index).get_style_context()->has_class("selected"));
  }
  EXPECT_EQ(heldHits(), 4u);
}

// Two states look alike but differ in their text: no list at all gives the idle text, a list
// without hits gives the no-results text. The filter passes from the first to the second when its
// answer arrives, as none of the five texts is a picture.
TEST_F(ChatHistoryTest, AFilterShowsTheIdleTextUntilItsAnswerAndAnEmptyListShowsNoResults) {
  search_->setHits(kChat, textHits(5));
  ASSERT_NE(open(), nullptr);
  searchFor("");
  ASSERT_EQ(heldHits(), 5u);
  search_->setDelay(400ms);
  // A new search keeps what is shown until its answer comes.
  page()->entry().activate();
  uitest::settle();
  EXPECT_TRUE(page()->search().searching());
  EXPECT_EQ(heldHits(), 5u);
  EXPECT_EQ(page()->placeholderText(), "");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  // A filter drops them at once.
  uitest::clickMiddle(page()->filterButton(1));
  EXPECT_EQ(page()->placeholderText(), contacts::kChatHistoryIdle);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  uitest::settle();
  EXPECT_EQ(page()->placeholderText(), contacts::kChatHistoryNone);
}

TEST_F(ChatHistoryTest, ARepeatedHitIsAppendedOnceAndWhereThePagingEnds) {
  struct Case {
    int hits;
    int repeat;
    std::size_t afterSecond;
    bool moreAfterSecond;
  };
  // 59: the second page holds 29 and ends it; 60: a full second page goes on, and an
  // empty third ends it; 45 repeating 3: the second page's first 3 are dropped.
  for (const Case c : {Case{59, 0, 59, false}, Case{60, 0, 60, true}, Case{45, 3, 45, false}}) {
    SCOPED_TRACE(c.hits);
    search_->setHits(kChat, textHits(c.hits));
    search_->setRepeat(kChat, c.repeat);
    ASSERT_NE(open(), nullptr);
    searchFor("");
    loadMore();
    ASSERT_EQ(heldHits(), c.afterSecond);
    // The set folds equal ids together, so matching sizes mean no hit is held twice.
    std::set<std::string> ids;
    for (const auto& hit : *page()->search().results()) ids.insert(hit["id"].get<std::string>());
    EXPECT_EQ(ids.size(), c.afterSecond);
    EXPECT_EQ(page()->search().hasMore(), c.moreAfterSecond);
    const std::size_t asked = search_->requests().size();
    loadMore();
    EXPECT_EQ(search_->requests().size(), asked + (c.moreAfterSecond ? 1 : 0));
    EXPECT_FALSE(page()->search().hasMore());
    page()->closeButton().clicked();
    uitest::settle();
    ASSERT_EQ(page(), nullptr);
    service_->clearRequests();
  }
}

// The tokens are numbered by request: 0 is the first search, 1 the search that 2 replaces, 3 the
// load-more that 4 replaces, and 4 is cut short by closing the dialog. 0 and 2 get their answers
// and must stay uncancelled.
TEST_F(ChatHistoryTest, EachCancelCarriesItsReason) {
  search_->setHits(kChat, textHits(90));
  ASSERT_NE(open(), nullptr);
  std::vector<core::CancelToken> tokens;
  // Keeps a copy of each token and passes the request on; the reasons read later show that a copy
  // sees a cancel made after it was taken.
  page()->search().setRequest([&tokens](nlohmann::ordered_json body, core::CancelToken token) {
    tokens.push_back(token);
    return contacts::chatSearch(std::move(body), token);
  });
  searchFor("");
  search_->setDelay(2s);
  page()->entry().activate();
  page()->entry().activate();
  // No loop runs between the two activations, so each must hand its request over at once for the
  // count to be 3.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1].reason(), contacts::kHistoryNewSearch);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  search_->setDelay(2s);
  page()->onListEnd();
  page()->onListEnd();
  ASSERT_EQ(tokens.size(), 5u);
  EXPECT_EQ(tokens[3].reason(), contacts::kHistoryLoadMore);
  page()->closeButton().clicked();
  uitest::settle();
  EXPECT_EQ(page(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return tokens[4].isCancelled(); }));
  EXPECT_EQ(tokens[4].reason(), contacts::kHistoryDisposed);
  EXPECT_FALSE(tokens[0].isCancelled());
  EXPECT_FALSE(tokens[2].isCancelled());
}

TEST_F(ChatHistoryTest, TheEndReachedDuringANewSearchAppendsNothingOfTheOldOne) {
  auto hits = textHits(40);
  // The files carry times 1 to 3, below h1's 1000, so they sit behind all 40 texts and the first
  // page of 30 holds none of them.
  for (int n = 1; n <= 3; ++n) {
    hits.push_back(standin::chatSearchHit("f" + std::to_string(n), 100 + n, 4, "报告.pdf", n));
  }
  search_->setHits(kChat, hits);
  ASSERT_NE(open(), nullptr);
  searchFor("");
  ASSERT_EQ(heldHits(), 30u);
  search_->setDelay(300ms);
  uitest::clickMiddle(page()->filterButton(3));  // 文件
  // The list's end reached meanwhile (the old rows scrolled): nothing is asked.
  page()->onListEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  EXPECT_EQ(heldHits(), 3u);
  // The first search and the filter's; a load-more from the old cursor would have made it 3.
  EXPECT_EQ(search_->requests().size(), 2u);

  // A load-more on its way when a new search starts: its page never joins the new list.
  search_->setDelay(0ms);
  page()->pressFilter(0);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  search_->setDelay(300ms);
  page()->onListEnd();
  page()->entry().set_text("报告");
  page()->entry().activate();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page()->search().searching(); }));
  // The condition is never met, so the loop simply runs for 600 ms, twice the delay, which gives
  // the replaced load-more time to arrive if it still could.
  testsupport::runLoopUntil([] { return false; }, 600ms);
  ASSERT_EQ(heldHits(), 3u);
  // The old list's next page would start with texts of type 1, so a late append would show here as
  // well as in the count.
  for (const auto& hit : *page()->search().results()) EXPECT_EQ(hit["type"], "4");
}

TEST_F(ChatHistoryTest, AnAnswerWithoutDataChangesNothingAndANullListIsEmpty) {
  search_->setHits(kChat, textHits(4));
  ASSERT_NE(open(), nullptr);
  searchFor("");
  ASSERT_EQ(heldHits(), 4u);
  search_->setAnswerWithoutData(true);
  searchFor("");
  EXPECT_EQ(heldHits(), 4u);
  service_->on("POST", standin::kChatSearchPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = "not json"};
  });
  searchFor("");
  EXPECT_EQ(heldHits(), 4u);
  search_ = std::make_unique<standin::ChatSearchStandin>(*service_);
  search_->setNullList(true);
  searchFor("");
  // heldHits() is 0 for a missing list too, so the list itself is checked first.
  ASSERT_TRUE(page()->search().results().has_value());
  EXPECT_EQ(heldHits(), 0u);
  EXPECT_EQ(page()->placeholderText(), contacts::kChatHistoryNone);
}

TEST_F(ChatHistoryTest, LocateShowsOnTheHoveredRowFiresTheEventAndCloses) {
  search_->setHits(kChat, textHits(6));
  std::vector<core::MsgLocationEvent> located;
  auto sub = core::eventBus().on<core::MsgLocationEvent>(
      [&](const core::MsgLocationEvent& e) { located.push_back(e); });
  ASSERT_NE(open(), nullptr);
  searchFor("");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page()->row(1) != nullptr; }));
  EXPECT_EQ(page()->hoveredRow(), -1);
  // Child visibility is a flag apart from show() and hide(): it decides whether the button is
  // mapped along with its parent.
  EXPECT_FALSE(page()->row(1)->locateButton().get_child_visible());
  uitest::crossing(*page()->row(1), true);
  EXPECT_EQ(page()->hoveredRow(), 1);
  EXPECT_TRUE(page()->row(1)->locateButton().get_child_visible());
  EXPECT_FALSE(page()->row(0)->locateButton().get_child_visible());
  uitest::crossing(*page()->row(1), false);
  EXPECT_EQ(page()->hoveredRow(), -1);
  EXPECT_FALSE(page()->row(1)->locateButton().get_child_visible());

  uitest::crossing(*page()->row(1), true);
  page()->row(1)->locateButton().clicked();  // closes the dialog
  uitest::settle();
  EXPECT_EQ(page(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !located.empty(); }));
  ASSERT_EQ(located.size(), 1u);
  // Row 1 of h6 to h1 is h5: the event carries the hit's sequence 5, not its row number.
  EXPECT_EQ(located[0].index, 5);
  EXPECT_EQ(located[0].msgId, "h5");
}

TEST_F(ChatHistoryTest, TheDialogIsModalAndEscapeOnlyLeavesTheField) {
  ASSERT_NE(open(), nullptr);
  auto route = ui::openDialogs(*box_).back();
  EXPECT_FALSE(route->barrierDismissible());
  page()->entry().grab_focus();
  EXPECT_TRUE(page()->entry().is_focus());
  uitest::pressKey(window_->window(), GDK_KEY_Escape);
  EXPECT_FALSE(page()->entry().is_focus());
  ASSERT_NE(page(), nullptr);
  // dismiss() must leave the dialog open here, unlike the pop() the fixture closes dialogs with.
  route->dismiss();
  uitest::settle();
  EXPECT_NE(page(), nullptr);
  EXPECT_GE(page()->get_allocated_width(), contacts::kChatHistoryWidth);
}

}  // namespace
}  // namespace historytest
