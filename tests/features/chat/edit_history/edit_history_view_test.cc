// The edit history dialog against the stand-in's records: its footer through the pages,
// refused and failed pages asked for again, one request per tap, the one-line rows and
// "消息记录" drawn by content type, and the "已编辑" mark of a real row that opens it.
#include "features/chat/edit_history_view.h"

#include <gtkmm.h>

#include <set>
#include <string>
#include <vector>

#include "features/chat/edit_history.h"
#include "features/chat/views/message_row.h"
#include "features/chat/views/row_slots.h"
#include "tests/features/chat/message_actions/actions_test_env.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_api.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"
#include "ui/lists/lazy_list.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace {

// Used both to count requests and to place the failing handler, so the two are sure to concern the
// same call.
constexpr char kRecordsPath[] = "v1/msg/list-message-edit-record";
constexpr std::int64_t kFirstRecordMs = 1733000000000;

using Footer = chat::EditHistoryView::Footer;

// Texts count from 1 while list rows count from 0, so row i shows version i + 1. The times rise by
// a millisecond each and keep the records distinct.
std::vector<nlohmann::json> records(int count) {
  std::vector<nlohmann::json> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(standin::editRecord("第" + std::to_string(i) + "版", 1, kFirstRecordMs + i));
  }
  return out;
}

// Parsing does not throw on a bad body. An object without a page gives 0, which is no real page
// since the first one is 1.
int pageOf(const standin::RecordedRequest& r) {
  return nlohmann::json::parse(r.body, nullptr, false).value("page", 0);
}

class EditHistoryViewTest : public actionstest::ActionsTest {
 protected:
  void TearDown() override {
    // After a skipped SetUp there is nothing to take down, and service_ must not be touched.
    if (!testsupport::haveDisplay()) return;
    service_->setHandlerScope({});
    // Row slots belong to the process and not to the fixture, so what a test installs there is
    // cleared for the next one.
    chat::rowSlots() = {};
    ActionsTest::TearDown();
    ui::applyPalette(ui::ChatThemeMode::light);
  }

  chat::EditHistoryView& open(const std::string& msgId) {
    route_ = chat::showEditHistoryDialog(*content_, msgId);
    chat::EditHistoryView& view = *viewIn(*route_);
    // The first page is on its way from the start.
    EXPECT_EQ(view.footer(), Footer::spinner);
    uitest::settle();
    return view;
  }
  static chat::EditHistoryView* viewIn(ui::DialogRoute& route) {
    return dynamic_cast<chat::EditHistoryView*>(uitest::findWidget(
        *route.content(), [](Gtk::Widget& w) { return dynamic_cast<chat::EditHistoryView*>(&w); }));
  }
  static bool settled(chat::EditHistoryView& v) {
    // Returns at once if nothing is loading. After a tap it is therefore reliable only because a
    // load sets the flag within the click. A false result means the wait timed out, so callers
    // assert it.
    const bool done = testsupport::runLoopUntil([&] { return !v.history().state().loading; });
    uitest::settle();
    return done;
  }
  // Counts since the last clearRequests(), over all dialogs opened in the test.
  std::size_t requests() const { return service_->requestsTo(kRecordsPath).size(); }
  int lastPage() const { return pageOf(service_->requestsTo(kRecordsPath).back()); }

  // The footer shown: "spinner", one of its texts, or "" for none.
  static std::string footerText(chat::EditHistoryView& v) {
    // The footer is the row after the last record, so its index equals the number of records. It
    // has to be scrolled into view, as the list keeps no widget for a row that is off screen.
    v.list().jumpToIndex(static_cast<int>(v.history().state().records.size()), 1.0);
    uitest::settle();
    Gtk::Widget* row = v.footerRow();
    if (!row) return "<off screen>";
    std::vector<std::string> shown;
    for (Gtk::Widget* child : static_cast<Gtk::Container*>(row)->get_children()) {
      // Hidden children are skipped: the row may hold all its variants at once, and just the shown
      // one counts.
      if (!child->get_visible()) continue;
      if (dynamic_cast<Gtk::Spinner*>(child)) {
        shown.push_back("spinner");
      } else if (auto* label = dynamic_cast<Gtk::Label*>(child)) {
        shown.push_back(label->get_text());
      } else if (auto* button = dynamic_cast<Gtk::Button*>(child)) {
        shown.push_back(button->get_label());
      }
    }
    // Two variants at once give a text that no test expects, so a footer that forgot to hide one
    // of them fails the comparison.
    if (shown.size() > 1) return "<several>";
    return shown.empty() ? "" : shown.front();
  }
  static Gtk::Button* moreButton(chat::EditHistoryView& v) {
    Gtk::Widget* row = v.footerRow();
    auto* more = row ? dynamic_cast<Gtk::Button*>(uitest::findButton(*row, chat::kEditHistoryMore))
                     : nullptr;
    // A button that is present but hidden counts as missing, since a user could not tap it.
    return more && more->get_visible() ? more : nullptr;
  }
  // Taps "点击加载更多" (scrolled into view first).
  static void tapMore(chat::EditHistoryView& v) {
    v.list().jumpToIndex(static_cast<int>(v.history().state().records.size()), 1.0);
    uitest::settle();
    Gtk::Button* more = moreButton(v);
    // A failed ASSERT leaves this helper but not the test that called it; the test then goes on
    // and fails at its next check.
    ASSERT_NE(more, nullptr) << "no load-more link: " << footerText(v);
    // The loop is not run after the click, so a caller can still see the spinner before the reply
    // arrives.
    more->clicked();
  }
  static std::string rowTitle(chat::EditHistoryView& v, int index) {
    // Puts the row at the top of the view so that its widget exists. The bracketed texts below let
    // a missing row fail a comparison instead of crashing it.
    v.list().jumpToIndex(index, 0.0);
    uitest::settle();
    Gtk::Widget* row = v.list().rowWidget(index);
    if (!row) return "<off screen>";
    auto* title = dynamic_cast<Gtk::Label*>(uitest::findByClass(*row, "edit-history-title"));
    return title ? title->get_text().raw() : "<no title>";
  }

  // The top dialog ("消息记录" once a row was tapped).
  std::shared_ptr<ui::DialogRoute> top() {
    // Pending work runs first, so a dialog opened or closed just before is already counted. The
    // last one in the list is the topmost.
    uitest::settle();
    auto open = ui::openDialogs(*content_);
    return open.empty() ? nullptr : open.back();
  }

  std::shared_ptr<ui::DialogRoute> route_;
};

TEST_F(EditHistoryViewTest, TheFooterFollowsThePages) {
  // Pages hold ten records. Three fill less than a page, ten fill exactly one and leave open
  // whether more follow, and 23 make pages of 10, 10 and 3.
  actions_->setEditRecords("three", records(3));
  actions_->setEditRecords("ten", records(10));
  actions_->setEditRecords("long", records(23));

  // None: "--无数据--" and no row.
  {
    auto& v = open("none");
    // No records were set for this id, so the footer is row 0 and row 1 must not exist.
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(footerText(v), chat::kEditHistoryNoData);
    EXPECT_EQ(v.list().rowWidget(1), nullptr);
    route_->pop();
  }
  // Three: their rows and no footer at all.
  {
    auto& v = open("three");
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(footerText(v), "");
    // The footer row stays in the list when it has nothing to say, but it shrinks to no more than
    // a pixel.
    EXPECT_LE(v.footerRow()->get_allocated_height(), 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rowTitle(v, i), "第" + std::to_string(i + 1) + "版");
    route_->pop();
  }
  // Ten: the link stays; the next page is empty and the end shows.
  {
    auto& v = open("ten");
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(footerText(v), chat::kEditHistoryMore);
    tapMore(v);
    // Read straight after the tap, with no loop run in between: the footer must change together
    // with the request.
    EXPECT_EQ(v.footer(), Footer::spinner);
    ASSERT_TRUE(settled(v));
    EXPECT_EQ(footerText(v), chat::kEditHistoryEnd);
    // The empty second page ends the list without adding or removing a record.
    EXPECT_EQ(v.history().state().records.size(), 10u);
    route_->pop();
  }
  // Twenty-three: three pages, in the order listed.
  {
    // The blocks above sent requests to the same service; clearing them makes the count below
    // belong to this dialog.
    service_->clearRequests();
    auto& v = open("long");
    ASSERT_TRUE(settled(v));
    // Opening the dialog has already loaded page 1. The third page brings three records, fewer
    // than ten, so the end shows without a fourth request.
    for (int page = 2; page <= 3; ++page) {
      EXPECT_EQ(footerText(v), chat::kEditHistoryMore);
      tapMore(v);
      ASSERT_TRUE(settled(v));
      EXPECT_EQ(lastPage(), page);
    }
    EXPECT_EQ(requests(), 3u);
    EXPECT_EQ(v.history().state().records.size(), 23u);
    EXPECT_EQ(footerText(v), chat::kEditHistoryEnd);
    EXPECT_EQ(rowTitle(v, 22), "第23版");
  }
}

TEST_F(EditHistoryViewTest, ARefusedOrFailedPageIsAskedForAgain) {
  actions_->setEditRecords("long", records(23));
  int failing = 0;  // the page to fail, 0: none
  bool refuse = false;
  // The scope is set just while the handler is registered and cleared right after. The test then
  // steers the handler through `failing` and `refuse`, which are captured by reference; requests
  // outside the scope get the normal records.
  service_->setHandlerScope(
      [&](const standin::RecordedRequest& r) { return failing != 0 && pageOf(r) == failing; });
  service_->on("POST", kRecordsPath, [&](const standin::RecordedRequest&) {
    standin::Reply reply;
    // Two kinds of failure: a refusal is a proper reply that carries a message of its own, the
    // other an HTTP 500 without one. The dialog must report them differently.
    if (refuse) {
      reply.body = standin::jsonEnvelope(nullptr, 0, "记录暂不可查");
    } else {
      reply.status = 500;
    }
    return reply;
  });
  service_->setHandlerScope({});

  // A refused first page: its msg, and the link asks for page 1 again.
  failing = 1;
  refuse = true;
  auto& v = open("long");
  ASSERT_TRUE(settled(v));
  // The refusal shows the service's own message, and just once.
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"记录暂不可查"});
  EXPECT_EQ(footerText(v), chat::kEditHistoryMore);
  failing = 0;
  tapMore(v);
  ASSERT_TRUE(settled(v));
  // A failure must not advance the page; otherwise the retry would ask for page 2 and the first
  // ten records would be lost.
  EXPECT_EQ(lastPage(), 1);
  EXPECT_EQ(v.history().state().records.size(), 10u);

  // A failed second page: the network toast, the link, and page 2 asked for again.
  failing = 2;
  refuse = false;
  tapMore(v);
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(lastPage(), 2);
  // Looks at the latest toast, since the one from the refusal may still be in the list.
  EXPECT_EQ(toastTexts().back(), "网络错误，请稍后重试");
  EXPECT_EQ(footerText(v), chat::kEditHistoryMore);
  // The ten records of page 1 stay while page 2 fails.
  EXPECT_EQ(v.history().state().records.size(), 10u);
  failing = 0;
  tapMore(v);
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(lastPage(), 2);
  EXPECT_EQ(v.history().state().records.size(), 20u);
  // Row 10 is the first of page 2. Version 11 there shows that the retry neither repeated nor
  // skipped a record.
  EXPECT_EQ(rowTitle(v, 10), "第11版");
  route_->pop();

  // A failed first page ends the spinner and offers the link, which asks for page 1.
  failing = 1;
  // A new dialog starts from an empty history at page 1; nothing is kept from the one just popped.
  auto& again = open("long");
  ASSERT_TRUE(settled(again));
  EXPECT_EQ(footerText(again), chat::kEditHistoryMore);
  failing = 0;
  tapMore(again);
  ASSERT_TRUE(settled(again));
  EXPECT_EQ(lastPage(), 1);
  EXPECT_EQ(again.history().state().records.size(), 10u);
}

TEST_F(EditHistoryViewTest, ADoubleTapSendsOneRequest) {
  actions_->setEditRecords("long", records(23));
  auto& v = open("long");
  ASSERT_TRUE(settled(v));
  ASSERT_EQ(requests(), 1u);
  // With ten records loaded, index 10 is the footer row.
  v.list().jumpToIndex(10, 1.0);
  uitest::settle();
  Gtk::Button* more = moreButton(v);
  ASSERT_NE(more, nullptr);
  // Two clicks and a direct loadMore() follow without the loop running, so the first must mark the
  // history as loading at once for the others to be ignored.
  more->clicked();
  more->clicked();
  v.loadMore();
  ASSERT_TRUE(settled(v));
  // Gives a wrongly sent extra request time to reach the service before the count.
  testsupport::drainLoop();
  // One request from opening and one from the three attempts.
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(v.history().state().page, 2);
  EXPECT_EQ(v.history().state().records.size(), 20u);
}

TEST_F(EditHistoryViewTest, RecordsShowOnOneLineAndWholeInTheirOwnDialog) {
  // Holds both kinds of line break. In the list each becomes a single space, "\r\n" included; the
  // record's own dialog shows the text unchanged.
  const std::string multi = "第一行\n第二行\r\n第三行";
  // The kinds are text, Markdown, HTML and a type with no view of its own. Then come two text
  // records without usable text: JSON that has just an image address, and content that is not JSON
  // at all.
  actions_->setEditRecords(
      "kinds",
      {standin::editRecord(multi, 1, kFirstRecordMs),
       standin::editRecord("**粗体** 与 [链接](https://example.com)", 3, kFirstRecordMs + 1000),
       standin::editRecord("<p>段落<b>加粗</b></p>", 8, kFirstRecordMs + 2000),
       standin::editRecord("表单", 5, kFirstRecordMs + 3000),
       {{"contentOld", "{\"imageUrl\":\"a.png\"}"}, {"contentType", 1}, {"msgTime", 0}},
       {{"contentOld", "不是 JSON"}, {"contentType", 1}, {"msgTime", kFirstRecordMs}}});
  auto& v = open("kinds");
  ASSERT_TRUE(settled(v));
  EXPECT_EQ(rowTitle(v, 0), "第一行 第二行 第三行");
  EXPECT_EQ(rowTitle(v, 4), "");
  EXPECT_EQ(rowTitle(v, 5), "");
  // Besides checking the title again, this scrolls back from row 5 to the top, so that row 0 has a
  // widget for the lookups below.
  EXPECT_EQ(rowTitle(v, 0), "第一行 第二行 第三行");
  auto* time =
      dynamic_cast<Gtk::Label*>(uitest::findByClass(*v.list().rowWidget(0), "edit-history-time"));
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(time->get_text().raw(), ui::formatTimestampMillis(kFirstRecordMs));
  // The title is cut at 350 pixels.
  auto* title = uitest::findByClass(*v.list().rowWidget(0), "edit-history-title");
  EXPECT_LE(title->get_allocated_width(), 350);

  struct Case {
    int index;
    std::string badge;  // "" for none
    std::string body;   // "label", "markdown", "html" or "" for an empty body
  };
  // Text and Markdown carry a badge, HTML and type 5 none. The records without usable text count
  // as text with an empty label, whereas type 5 has no body at all.
  const std::vector<Case> cases = {{0, "文本", "label"}, {1, "Markdown", "markdown"},
                                   {2, "", "html"},      {3, "", ""},
                                   {4, "文本", "label"}, {5, "文本", "label"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("record " + std::to_string(c.index));
    static_cast<ui::TapArea*>(v.list().rowWidget(c.index))->activate();
    auto record = top();
    // If the tap opened nothing, top() would still be the history dialog, and the checks below
    // would search the wrong card.
    ASSERT_NE(record, route_);
    Gtk::Widget& card = *record->content();
    EXPECT_NE(uitest::findLabel(card, chat::kEditRecordTitle), nullptr);
    for (const char* badge : {"文本", "Markdown"}) {
      // Both badges are looked for in each card, so a wrong badge fails as well as a missing one.
      // For HTML neither may be found.
      EXPECT_EQ(uitest::findLabel(card, badge) != nullptr, c.badge == badge);
    }
    const nlohmann::json& shown = v.history().state().records[static_cast<std::size_t>(c.index)];
    EXPECT_NE(
        uitest::findLabel(card, "时间：" + ui::formatTimestampMillis(chat::editRecordTime(shown))),
        nullptr);
    auto* scroller =
        dynamic_cast<Gtk::ScrolledWindow*>(uitest::findByClass(card, "edit-record-body"));
    ASSERT_NE(scroller, nullptr);
    // GTK puts a viewport around a child that cannot scroll by itself, such as a label, so the
    // real body may lie one level deeper.
    Gtk::Widget* body = scroller->get_child();
    if (body && dynamic_cast<Gtk::Viewport*>(body))
      body = static_cast<Gtk::Bin*>(body)->get_child();
    if (c.body.empty()) {
      EXPECT_EQ(body, nullptr);
    } else if (c.body == "label") {
      auto* label = dynamic_cast<Gtk::Label*>(body);
      ASSERT_NE(label, nullptr);
      // Record 0 shows its text whole, with "\r\n" still in it; records 4 and 5 show an empty
      // label.
      EXPECT_EQ(label->get_text().raw(), c.index == 0 ? multi : "");
      EXPECT_TRUE(label->get_selectable());
    } else if (c.body == "markdown") {
      EXPECT_NE(dynamic_cast<ui::MarkdownBody*>(body), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<ui::HtmlView*>(body), nullptr);
    }
    // A missing value must not appear as the word "null".
    EXPECT_EQ(uitest::findLabel(card, "null"), nullptr);
    auto* close = dynamic_cast<Gtk::Button*>(uitest::findButton(card, chat::kEditRecordClose));
    ASSERT_NE(close, nullptr);
    close->clicked();
    // Only the record closes; the history stays.
    EXPECT_EQ(top(), route_);
  }
}

TEST_F(EditHistoryViewTest, TheEditedMarkOfARowOpensTheHistory) {
  chat::installEditHistory();
  actions_->setEditRecords("edited-1", records(3));
  openPeerChat({own("edited-1", 1, "改过的话")});
  core::MessageItem m = *shown("edited-1");
  // The edit time is set on a local copy from which the row is built; the message behind shown()
  // stays as it is.
  m.editTime = kFirstRecordMs;
  Gtk::Widget* row = chat::buildMessageRow(*container_, m, 0);
  content_->pack_start(*row);
  content_->show_all();
  uitest::settle();
  // Looks for the tap area that contains the mark, so that the click lands on the mark and not on
  // some other part of the row that can be tapped.
  Gtk::Widget* mark = uitest::findWidget(*row, [](Gtk::Widget& w) {
    auto* tap = dynamic_cast<ui::TapArea*>(&w);
    return tap && uitest::findLabel(*tap, "已编辑");
  });
  ASSERT_NE(mark, nullptr);
  uitest::clickMiddle(*mark);
  auto history = top();
  ASSERT_NE(history, nullptr);
  chat::EditHistoryView* v = viewIn(*history);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(settled(*v));
  EXPECT_EQ(v->history().state().records.size(), 3u);
  // The dialog keeps its set size even with only three short records in it.
  EXPECT_EQ(history->content()->get_allocated_width(), chat::kEditHistoryWidth);
  EXPECT_EQ(history->content()->get_allocated_height(), chat::kEditHistoryHeight);
  // A tap outside closes it.
  history->dismiss();
  uitest::settle();
  EXPECT_TRUE(ui::openDialogs(*content_).empty());
}

TEST_F(EditHistoryViewTest, Screenshots) {
  std::vector<nlohmann::json> list = records(4);
  // Puts a long text at row 0, so the four short ones move to rows 1 to 4, Markdown comes at 5 and
  // HTML at 6. The indices used for the pictures below rest on this order.
  list.insert(list.begin(),
              standin::editRecord("周六早上八点北门集合，记得带雨衣和水，路上注意安全，"
                                  "\n到了以后在群里报个平安。",
                                  1, kFirstRecordMs));
  list.push_back(standin::editRecord(
      "## 行程\n\n- **08:00** 北门集合\n- **09:30** 登顶\n\n详见 [路线图](https://example.com)", 3,
      kFirstRecordMs + 60000));
  list.push_back(standin::editRecord(
      "<h3>行程</h3><p>八点<b>北门</b>集合，<i>带雨衣</i>。</p><ul><li>水</li><li>干粮</li></ul>",
      8, kFirstRecordMs + 120000));
  actions_->setEditRecords("shots", list);
  window_->window().resize(800, 600);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    auto& v = open("shots");
    ASSERT_TRUE(settled(v));
    uitest::writeSnapshot(*window_->window().get_child(), "chat/edit_history_" + theme,
                          ui::palette().background);
    const std::vector<std::pair<int, std::string>> kinds = {
        {0, "text"}, {5, "markdown"}, {6, "html"}};
    for (const auto& [index, kind] : kinds) {
      // The row is scrolled to the top before it is tapped, because a row out of view has no
      // widget to activate.
      v.list().jumpToIndex(index, 0.0);
      uitest::settle();
      static_cast<ui::TapArea*>(v.list().rowWidget(index))->activate();
      auto record = top();
      // Takes the whole window, so the picture shows the record lying over the history.
      uitest::writeSnapshot(*window_->window().get_child(),
                            "chat/edit_record_" + kind + "_" + theme, ui::palette().background);
      // Popping just the record leaves the history open for the next kind.
      record->pop();
      uitest::settle();
    }
    route_->pop();
    uitest::settle();
  }
}

}  // namespace

namespace {

// The demo service of `make run`: its first edited message has 23 versions, some of them in
// Markdown and HTML over several lines, and edited Markdown and HTML messages exist.
class DemoEditHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    standin::installDemoData(service_);
    // The client is pointed at this fixture's service once the demo data is installed, so no
    // request can find the service still empty.
    testsupport::useStandinApi(service_);
    core::saveSessionToken("token-demo-history");
    window_ = std::make_unique<uitest::TestWindow>(800, 600);
    overlay_ = Gtk::make_managed<app::ToastOverlay>();
    window_->setContent(*overlay_);
  }
  void TearDown() override {
    // After a skipped SetUp overlay_ is null and must not be used.
    if (!testsupport::haveDisplay()) return;
    for (auto& d : ui::openDialogs(*overlay_)) d->pop();
    uitest::settle();
    window_.reset();
    testsupport::drainLoop();
    // The demo accounts live outside the service object, so destroying it would not undo what a
    // test changed in them.
    standin::resetDemoAccounts();
  }

  // Declared first and so destroyed last, after the window whose widgets may still have requests
  // to it.
  standin::StandinService service_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* overlay_ = nullptr;
};

TEST_F(DemoEditHistory, TheFirstEditedDemoMessagePagesThroughAllItsVersions) {
  std::string first;
  std::set<int> editedTypes;
  standin::demoMessageHistories()->forEachMessage(
      [&](const std::string&, const proto::MsgListResponseMsgItem& m) {
        // An edit time of 0 marks a message that was never edited. The first other one in the
        // order of the walk becomes the subject of the test.
        if (m.edittime() == 0) return;
        if (first.empty()) first = m.msgid();
        editedTypes.insert(static_cast<int>(m.contenttype()));
      });
  ASSERT_FALSE(first.empty());
  // Compared as whole sets, so a missing kind fails and so does an additional one.
  EXPECT_EQ(editedTypes, (std::set<int>{proto::CONTENT_TYPE_TEXT, proto::CONTENT_TYPE_MARKDOWN,
                                        proto::CONTENT_TYPE_HTML}));

  auto route = chat::showEditHistoryDialog(*overlay_, first);
  auto* v = dynamic_cast<chat::EditHistoryView*>(uitest::findWidget(
      *route->content(), [](Gtk::Widget& w) { return dynamic_cast<chat::EditHistoryView*>(&w); }));
  ASSERT_NE(v, nullptr);
  // Opening loads page 1, and rounds 1 and 2 each ask for the next page. Round 3 just waits, which
  // gives 10 + 10 + 3 = 23 records.
  for (int page = 1; page <= 3; ++page) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !v->history().state().loading; }));
    if (page < 3) {
      ASSERT_EQ(v->footer(), Footer::more);
      v->loadMore();
    }
  }
  const auto& all = v->history().state().records;
  ASSERT_EQ(all.size(), 23u);
  EXPECT_EQ(v->footer(), Footer::end);
  std::set<int> types;
  bool multiLine = false;
  for (const auto& r : all) {
    types.insert(chat::editRecordType(r));
    // At least one record must have several lines, or the check on the next line would prove
    // nothing about joining them.
    multiLine = multiLine || chat::editRecordText(r).find('\n') != std::string::npos;
    EXPECT_EQ(chat::editRecordLine(r).find('\n'), std::string::npos);
  }
  EXPECT_EQ(types, (std::set<int>{1, 3, 8}));
  EXPECT_TRUE(multiLine);

  // Each kind opens in "消息记录", drawn by its type.
  for (std::size_t i : {std::size_t{3}, std::size_t{4}, std::size_t{6}}) {
    SCOPED_TRACE(i);
    auto record = chat::showEditRecord(*v, all[i]);
    uitest::settle();
    // What is expected follows from the record's own type: 3 needs a Markdown view, 8 an HTML
    // view, and any other a label with the complete text.
    const int type = chat::editRecordType(all[i]);
    Gtk::Widget& card = *record->content();
    if (type == 3) {
      EXPECT_NE(
          uitest::findWidget(
              card, [](Gtk::Widget& w) { return dynamic_cast<ui::MarkdownBody*>(&w) != nullptr; }),
          nullptr);
    } else if (type == 8) {
      EXPECT_NE(
          uitest::findWidget(
              card, [](Gtk::Widget& w) { return dynamic_cast<ui::HtmlView*>(&w) != nullptr; }),
          nullptr);
    } else {
      EXPECT_NE(uitest::findLabel(card, chat::editRecordText(all[i])), nullptr);
    }
    // Closed before the next record opens, so each search runs on a card that lies alone over the
    // history.
    record->pop();
    uitest::settle();
  }
}

}  // namespace
