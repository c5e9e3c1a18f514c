// The header search above the conversations: the 300 ms wait and the one running request,
// clearing, failures, the answer's sections, a tap on a result, Escape, and the panel that
// stays 250 ms after the box loses the focus.
#include "features/contacts/pages/header_search.h"

#include "core/async/manual_clock.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/contacts/pages/add_target.h"
#include "features/contacts/pages/header_search_panel.h"
#include "tests/features/contacts/pages/pages_test_env.h"
#include "tests/support/synth_keys.h"
#include "ui/common/tap_area.h"

namespace pagestest {
namespace {

using namespace std::chrono_literals;

constexpr char kSearchPath[] = "v1/search/home-search";

// Lets the loop run for that long of real time (answers the stand-in holds back).
void runFor(std::chrono::milliseconds time) {
  // The condition never holds, so the loop runs for the full time; the false result is expected
  // and dropped.
  testsupport::runLoopUntil([] { return false; }, time);
}

// An empty name makes the row show the nickname: row("u-new", "", 1, 0, "苏晴") appears as "苏晴". The
// type is 1 for the users and 2 for the group in these tests.
nlohmann::json row(const std::string& id, const std::string& name, int type, int alwaysAgree = 0,
                   const std::string& nickname = "") {
  return {{"name", name},    {"nickname", nickname}, {"friendId", id},
          {"avatarUrl", ""}, {"friendType", type},   {"alwaysAgree", alwaysAgree}};
}

// Three sections as the service sends them: users, groups with an empty list, and one
// whose list is null.
nlohmann::json threeSections() {
  return {
      {"list",
       {{{"title", "用户"}, {"list", {row("u-friend", "李明", 1), row("u-new", "", 1, 0, "苏晴")}}},
        {{"title", "群聊"}, {"list", {row("g-open", "骑行俱乐部", 2, 1)}}},
        {{"title", "帖子"}, {"list", nullptr}}}}};
}

// Puts a ChatTabPage in place of the fixture's empty box and gives the tests short ways to type,
// search and read the rows. The page reads container_, so it must be gone before the container is;
// the base TearDown keeps that order.
class HeaderSearchTest : public PagesTest {
 protected:
  void SetUp() override {
    PagesTest::SetUp();
    // The skip in the base SetUp returns only from that function. Without this check the code
    // would go on with a container that was never made.
    if (IsSkipped()) return;
    service_->onJson("POST", kSearchPath, threeSections());
    page_ = Gtk::make_managed<chat::ChatTabPage>(*container_);
    // The overlay holds one main child, so the placeholder box has to leave before the page can go
    // in.
    overlay_->remove();
    overlay_->add(*page_);
    page_->show_all();
    uitest::settle();
  }

  contacts::HeaderSearchPanel& panel() {
    return *dynamic_cast<contacts::HeaderSearchPanel*>(
        page_->leftStack().get_child_by_name("search"));
  }
  std::shared_ptr<contacts::HeaderSearchNotifier> search() {
    return container_->get(contacts::headerSearchProvider);
  }
  // Gives the searched words in the order the requests came, so both the number and the text of
  // the requests can be checked. A body without "word" throws.
  std::vector<std::string> words() const {
    std::vector<std::string> out;
    for (const auto& r : service_->requestsTo(kSearchPath)) {
      out.push_back(nlohmann::json::parse(r.body).at("word"));
    }
    return out;
  }
  void focusSearch() {
    page_->searchEntry().grab_focus();
    // The panel opens in answer to the focus event, which the loop has to deliver first.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return container_->get(chat::searchPanelOpenProvider)->get(); }));
  }
  // The panel as the box's focus opens it, without the focus: a window of another test on
  // the display may take it, and its loss would close the panel 250 ms later.
  void openPanel() {
    container_->get(chat::searchPanelOpenProvider)->set(true);
    testsupport::drainLoop();
  }
  // Types and waits for the answer on the manual clock.
  void searchFor(core::ManualClock& clock, const std::string& text) {
    page_->searchEntry().set_text(text);
    clock.advance(contacts::kHeaderSearchDelay);
    // This waits for a state that is not empty, so it is of use only while there are no results
    // yet. After an earlier search it would return at once with the old ones.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !search()->state().empty(); }));
    uitest::settle();
  }
  std::vector<ui::TapArea*> rows() {
    std::vector<ui::TapArea*> out;
    collect(panel(), out);
    return out;
  }
  void press(guint keyval, guint state) {
    testsupport::pressKey(window_->window().get_window()->gobj(), keyval, state);
    testsupport::drainLoop();
  }

  chat::ChatTabPage* page_ = nullptr;
};

TEST_F(HeaderSearchTest, KeysInQuickSuccessionSendOneRequest300msAfterTheLast) {
  // This must exist before the first key is typed, so that the delay is counted on the manual
  // clock.
  core::ScopedManualClock clock;
  openPanel();
  page_->searchEntry().set_text("李");
  clock.advance(50ms);
  page_->searchEntry().set_text("李明");
  clock.advance(50ms);
  page_->searchEntry().set_text("李明明");
  // The last key came at 100 ms, so this reaches 399 ms, 299 after it. The 1 ms further down
  // completes the 300, which shows that each key starts the wait again.
  clock.advance(299ms);
  testsupport::drainLoop();
  EXPECT_TRUE(words().empty());
  clock.advance(1ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !search()->state().empty(); }));
  EXPECT_EQ(words(), std::vector<std::string>{"李明明"});
  // The null list is left out; each section in answer order.
  const auto& sections = search()->state();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].title, "用户");
  EXPECT_EQ(sections[0].list.size(), 2u);
  EXPECT_EQ(sections[1].title, "群聊");
  uitest::settle();
  EXPECT_EQ(page_->leftStack().get_visible_child_name(), "search");
  const auto texts = labelTexts(panel());
  EXPECT_EQ(texts, (std::vector<std::string>{"用户", "李明", "ID:u-friend", "苏晴", "ID:u-new",
                                             "群聊", "骑行俱乐部", "ID:g-open"}));
  // Enter searches the text again.
  page_->searchEntry().activate();
  // The text has not changed since the last search, so the second request can come only from
  // Enter.
  clock.advance(300ms);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return words().size() == 2; }));
}

TEST_F(HeaderSearchTest, ClearingCancelsAtOnceAndALateAnswerChangesNothing) {
  core::ScopedManualClock clock;
  openPanel();
  searchFor(clock, "李");
  // Pending: cleared before it is sent.
  page_->searchEntry().set_text("李明");
  // The box is emptied with no time passed since "李明", so its wait is still running. The 400 ms
  // below would have sent it, yet the count stays at the one request of "李".
  page_->searchEntry().set_text("");
  EXPECT_TRUE(search()->state().empty()) << "emptied at once";
  clock.advance(400ms);
  testsupport::drainLoop();
  EXPECT_EQ(words().size(), 1u);

  // Running: its answer comes after the clear and is dropped.
  service_->on("POST", kSearchPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(threeSections()), .delay = 300ms};
  });
  page_->searchEntry().set_text("王");
  clock.advance(300ms);
  // The request must have reached the service before the box is cleared; otherwise this would test
  // the pending case again.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return words().size() == 2; }));
  page_->searchEntry().set_text("");
  // The answer is held back for 300 ms, so 600 ms of running the loop lets it arrive after the
  // clear.
  runFor(600ms);
  EXPECT_TRUE(search()->state().empty());
}

TEST_F(HeaderSearchTest, ARefusedSearchToastsAndKeepsTheResultsAndWrongShapesChangeNothing) {
  core::ScopedManualClock clock;
  openPanel();
  searchFor(clock, "李");
  // A copy, not a reference: the notifier's state is compared with it after each later search.
  const auto before = search()->state();
  // Code 0 is a refusal. The toast expected below is the fixed "网络错误", not the message sent here.
  service_->onJson("POST", kSearchPath, nullptr, 0, "服务繁忙");
  page_->searchEntry().set_text("李明");
  clock.advance(300ms);
  ASSERT_TRUE(waitForToast("网络错误"));
  EXPECT_EQ(search()->state(), before);

  for (const nlohmann::json& data :
       {nlohmann::json(nullptr), nlohmann::json{{"list", 5}}, nlohmann::json{{"other", 1}}}) {
    service_->onJson("POST", kSearchPath, data);
    const std::size_t sent = words().size();
    // Appending a letter gives each round a new text ("李明a", "李明aa", "李明aaa"), so that the box
    // changes and a search starts.
    page_->searchEntry().set_text(page_->searchEntry().get_text() + "a");
    clock.advance(300ms);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return words().size() == sent + 1; }));
    // The count only tells that the request arrived. The extra time lets its answer be handled
    // before the state is compared.
    runFor(100ms);
    EXPECT_EQ(search()->state(), before) << data.dump();
  }
  // A section needs a list, which may be empty: "空" stays, while the bare 7 and the title without
  // a list are dropped.
  EXPECT_EQ(contacts::homeSearchSections(nlohmann::json::parse(
                R"({"code":1,"data":{"list":[{"title":"空","list":[]},7,{"title":"x"}]}})")),
            (contacts::HeaderSearchSections{{"空", {}}}));
}

TEST_F(HeaderSearchTest, AFriendOpensItsChatAndAStrangerIsAppliedTo) {
  core::ScopedManualClock clock;
  // The address book decides who is a friend: u-friend is in it, so its tap opens the chat with no
  // application sent.
  setBook({{"u-friend", "李明"}}, {}, {});
  openPanel();
  searchFor(clock, "李");
  auto r = rows();
  // The rows are u-friend, u-new and g-open, titles not counted, so index 0 is the friend and
  // index 2 the open group.
  ASSERT_EQ(r.size(), 3u);
  r[0]->activate();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !conversations_->sortChanges().empty(); }));
  EXPECT_EQ(conversations_->sortChanges(), std::vector<std::string>{"u-friend"});
  EXPECT_TRUE(applies().empty());

  // The open group is joined only on the exact answer.
  answerApply(1, contacts::kJoinedGroupMessage);
  // The rows are collected again because the pointers in r would dangle if the panel had rebuilt
  // them meanwhile.
  rows()[2]->activate();
  ASSERT_TRUE(waitForToast(contacts::kJoinedGroupMessage));
  EXPECT_EQ(applies().back(),
            (nlohmann::json{{"chatId", "g-open"}, {"chatType", 2}, {"remark", ""}}));
  // The first change came from the friend's chat, so the group's must be the second.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return conversations_->sortChanges().size() == 2; }));
  EXPECT_EQ(conversations_->sortChanges().back(), "g-open");
}

TEST(SearchApplyOutcome, PerKindAndAnswer) {
  struct Case {
    proto::ChatType kind;
    int alwaysAgree;
    std::string answer;
    std::string toast;
    bool reloads;
    std::string opens;
  };
  // The first three cases show that a group counts as joined only with both alwaysAgree 1 and the
  // exact message; with one of them missing the toast is "请求已发送" and no chat opens. A user's chat
  // opens only on the message that the other side had added us. A code of -1 shows the answer's
  // own message, and an empty answer gives nothing at all.
  const Case cases[] = {
      {proto::CT_GROUP, 1, R"({"code":1,"msg":"已成功进入群聊"})", "已成功进入群聊", true, "x"},
      {proto::CT_GROUP, 1, R"({"code":1,"msg":"申请已发送"})", "请求已发送", false, ""},
      {proto::CT_GROUP, 0, R"({"code":1,"msg":"已成功进入群聊"})", "请求已发送", false, ""},
      {proto::CT_BOT, 0, R"({"code":1,"msg":"ok"})", "添加成功", true, "x"},
      {proto::CT_P2P, 0, R"({"code":1,"msg":"对方已添加过您，添加成功"})",
       "对方已添加过您，添加成功", false, "x"},
      {proto::CT_P2P, 0, R"({"code":1,"msg":"ok"})", "请求已发送", false, ""},
      {proto::CT_UNKNOWN, 0, R"({"code":1,"msg":"ok"})", "", false, ""},
      {proto::CT_P2P, 0, R"({"code":-1,"msg":"不能添加自己"})", "不能添加自己", false, ""},
      {proto::CT_P2P, 0, "", "", false, ""},
  };
  for (const Case& c : cases) {
    const auto out = contacts::searchApplyOutcome(c.kind, c.alwaysAgree, "x", c.answer);
    EXPECT_EQ(out.toast, c.toast) << c.answer;
    EXPECT_EQ(out.reloadAddressBook, c.reloads) << c.answer;
    EXPECT_EQ(out.openChatId, c.opens) << c.answer;
  }
  const auto added = contacts::searchApplyOutcome(proto::CT_P2P, 0, "x",
                                                  R"({"code":1,"msg":"对方已添加过您，添加成功"})");
  // The table has no columns for these two flags, so they are checked here for the user who had
  // already added us.
  EXPECT_TRUE(added.refreshConversations);
  EXPECT_TRUE(added.toastAfterOpen);
}

TEST_F(HeaderSearchTest, EscapeEmptiesTheBoxWithoutASearchAndWithAModifierDoesNothing) {
  core::ScopedManualClock clock;
  focusSearch();
  searchFor(clock, "李");
  // Each modifier is tried alone; the text and the focus must both survive.
  for (guint modifier : {GDK_CONTROL_MASK, GDK_SHIFT_MASK, GDK_MOD1_MASK}) {
    press(GDK_KEY_Escape, modifier);
    EXPECT_EQ(page_->searchEntry().get_text(), "李") << modifier;
    // The box is still its window's focus widget (has_focus() would also need the window to
    // hold the display's focus, which tests beside this one may take).
    EXPECT_TRUE(page_->searchEntry().is_focus()) << modifier;
  }
  press(GDK_KEY_Escape, 0);
  EXPECT_EQ(page_->searchEntry().get_text(), "");
  EXPECT_FALSE(page_->searchEntry().is_focus());
  // Escape takes the text away without the clear that emptying by hand causes, so the results stay
  // until the panel closes 250 ms later and empties them.
  EXPECT_FALSE(search()->state().empty()) << "the text went without a clear";
  clock.advance(250ms);
  testsupport::drainLoop();
  EXPECT_FALSE(container_->get(chat::searchPanelOpenProvider)->get());
  EXPECT_TRUE(search()->state().empty());
  EXPECT_EQ(page_->leftStack().get_visible_child_name(), "list");
  // One second is well past the 300 ms delay, so a search started by the emptied box would have
  // been sent by now. The one request is that of "李".
  clock.advance(1s);
  testsupport::drainLoop();
  EXPECT_EQ(words().size(), 1u);
}

TEST_F(HeaderSearchTest, AClickWithin250msOfLeavingTheBoxStillReachesTheResult) {
  core::ScopedManualClock clock;
  setBook({{"u-friend", "李明"}}, {}, {});
  focusSearch();
  searchFor(clock, "李");
  // Leaving the box starts the 250 ms wait. At 200 ms the panel must still take the click, and the
  // 50 ms after the click complete the wait and close it.
  window_->window().unset_focus();
  testsupport::drainLoop();
  clock.advance(200ms);
  auto r = rows();
  ASSERT_FALSE(r.empty());
  // A row that is not mapped can't receive the click, so a panel that closed too early fails here.
  ASSERT_TRUE(r[0]->get_mapped());
  uitest::clickMiddle(*r[0]);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !conversations_->sortChanges().empty(); }));
  EXPECT_EQ(conversations_->sortChanges(), std::vector<std::string>{"u-friend"});
  clock.advance(50ms);
  testsupport::drainLoop();
  EXPECT_FALSE(container_->get(chat::searchPanelOpenProvider)->get());
}

}  // namespace
}  // namespace pagestest
