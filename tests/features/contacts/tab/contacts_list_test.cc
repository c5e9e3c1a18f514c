// The list pane: sections, paging of the applications, the filter, deletion, the labels.
#include <chrono>

#include "core/bus/bus_records.h"
#include "core/proto/conversation.pb.h"
#include "tests/features/contacts/tab/tab_test_env.h"

namespace {

using tabtest::TabTest;
using Lines = std::vector<std::string>;

const Lines kHeadersOnly = {"# 申请/邀请", "# 好友", "# 我加入的群聊", "# 机器人"};

TEST_F(TabTest, HeadersFirstThenPagesOfApplications) {
  // Before any answer: the four headers and no badge.
  applications_->setRequests(tabtest::friendApplications(25));
  // Long enough that no answer comes before the first look, however busy the machine.
  applications_->setDelay(std::chrono::milliseconds(3000));
  book_->setDelay(std::chrono::milliseconds(3000));
  openTab(false);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lines() == kHeadersOnly; }));
  EXPECT_EQ(page().model().unhandledTotal, 0);
  applications_->setDelay(std::chrono::milliseconds(0));
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return page().model().unhandledTotal == 25 && !page().model().shownSections()[1].items.empty();
  }));
  EXPECT_EQ(lines(), kHeadersOnly);  // nothing expanded yet

  // Expanding the applications reloads page 1; a full page keeps "加载更多".
  const auto asked = applications_->pagesAsked().size();
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return applications_->pagesAsked().size() == asked + 1 && lines().size() == 15; }));
  EXPECT_EQ(applications_->pagesAsked().back(), 1);
  EXPECT_EQ(lines().at(11), "+");
  // Page 2 is full again, page 3 has 5: the footer turns into "no more".
  core::blockOn(page().loadMoreApplications());
  testsupport::drainLoop();
  EXPECT_EQ(page().model().applicationPage, 2);
  EXPECT_EQ(lines().at(21), "+");
  core::blockOn(page().loadMoreApplications());
  testsupport::drainLoop();
  EXPECT_EQ(lines().size(), 4u + 25u + 1u);
  EXPECT_EQ(lines().at(26), ".");
  EXPECT_EQ(applications_->pagesAsked(), (std::vector<int>{1, 1, 2, 3}));
  // No page is asked for once the last one was short.
  core::blockOn(page().loadMoreApplications());
  EXPECT_EQ(applications_->pagesAsked().size(), 4u);

  // Expanding again replaces the rows with page 1; collapsing loads nothing.
  expand("申请/邀请");
  const auto before = applications_->pagesAsked().size();
  EXPECT_EQ(lines(), kHeadersOnly);
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lines().size() == 15u; }));
  EXPECT_EQ(applications_->pagesAsked().size(), before + 1);
}

TEST_F(TabTest, ShortFirstPageEndsWithNoMoreAndOddKindsHaveNoRow) {
  auto items = tabtest::friendApplications(9);
  items.push_back(standin::applicationItem(60, 1, 3, "u-odd", "无此类"));
  applications_->setRequests(items);
  openTab();
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lines().size() == 4u + 9u + 1u; }));
  // Ten items came (a full page) but one has no row: the footer follows the page.
  EXPECT_EQ(lines().at(10), "+");
  EXPECT_EQ(row("无此类"), nullptr);

  applications_->setRequests(tabtest::friendApplications(9));
  expand("申请/邀请");
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !page().model().hasMore; }));
  testsupport::drainLoop();
  EXPECT_EQ(lines().at(10), ".");
  EXPECT_EQ(lines().size(), 4u + 9u + 1u);
}

TEST_F(TabTest, FilterKeepsApplicationsAndMatchesNameOrIdInAnyCase) {
  applications_->setRequests(tabtest::friendApplications(2));
  openTab();
  expand("好友");
  const std::pair<std::string, Lines> cases[] = {
      {"ABBY", {"# 申请/邀请", "# 好友", "Abby Chen"}},
      {"f-3", {"# 申请/邀请", "# 好友", "bob"}},
      {"F-", {"# 申请/邀请", "# 好友", "Abby Chen", "李明", "bob"}},
      {"读书", {"# 申请/邀请", "# 我加入的群聊"}},
      {"nobody", {"# 申请/邀请"}},
      {"", {"# 申请/邀请", "# 好友", "Abby Chen", "李明", "bob", "# 我加入的群聊", "# 机器人"}},
  };
  for (const auto& [keyword, expected] : cases) {
    tab_->searchField().set_text(keyword);
    EXPECT_EQ(lines(), expected) << keyword;
  }
  // The expanded section follows its title, not its index: under "读书" the groups sit at
  // index 1 and stay collapsed.
  tab_->searchField().set_text("ab");
  EXPECT_EQ(page().model().expandedSection(), 1);
  // The application rows stay under every keyword, and a republish keeps the filter.
  expand("申请/邀请");
  const Lines filtered = {"# 申请/邀请", "申请人0", "申请人1", ".", "# 好友", "# 我加入的群聊"};
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lines() == filtered; }));
  core::blockOn(page().reloadContacts());
  testsupport::drainLoop();
  EXPECT_EQ(lines(), filtered);
}

TEST_F(TabTest, FilteredRowsShowOnTheWidgetsAlreadyOnScreen) {
  openTab();
  expand("我加入的群聊");
  uitest::settle();
  struct Case {
    const char* keyword;
    std::vector<std::string> shown;
    std::vector<std::string> gone;
  } cases[] = {
      {"读书", {"读书会", "群主", "1"}, {"跑步打卡", "管理员", "AI Lab", "3", "好友"}},
      {"跑步", {"跑步打卡", "管理员", "1"}, {"读书会", "群主", "AI Lab", "3"}},
      {"a", {"AI Lab", "创建者", "1"}, {"读书会", "跑步打卡", "群主", "管理员"}},
      {"", {"读书会", "群主", "跑步打卡", "管理员", "AI Lab", "创建者", "3", "好友"}, {}},
  };
  for (const auto& c : cases) {
    tab_->searchField().set_text(c.keyword);
    uitest::settle();
    for (const auto& text : c.shown)
      EXPECT_TRUE(tabtest::showsText(&page(), text)) << c.keyword << " " << text;
    for (const auto& text : c.gone)
      EXPECT_FALSE(tabtest::showsText(&page(), text)) << c.keyword << " " << text;
  }
}

TEST_F(TabTest, LongNamesEndInAnEllipsisWithinTheRow) {
  const std::string longName = "一个很长很长的名字 " + std::string(60, 'x');
  book_->addEntry(proto::CT_P2P, {"f-long", longName});
  openTab();
  expand("好友");
  uitest::settle();
  std::vector<Gtk::Label*> labels;
  tabtest::collect(page(), labels);
  Gtk::Label* name = nullptr;
  Gtk::Label* shortName = nullptr;
  for (auto* label : labels) {
    if (label->get_text() == longName) name = label;
    if (label->get_text() == "bob") shortName = label;
  }
  ASSERT_NE(name, nullptr);
  ASSERT_NE(shortName, nullptr);
  EXPECT_TRUE(name->get_layout()->is_ellipsized());
  EXPECT_FALSE(shortName->get_layout()->is_ellipsized());
  int x = 0, y = 0;
  ASSERT_TRUE(name->translate_coordinates(page(), 0, 0, x, y));
  EXPECT_GT(name->get_allocated_width(), 100);
  EXPECT_LE(x + name->get_allocated_width(), page().get_allocated_width());
  // As tall as its line: the text is not cut.
  int textWidth = 0, textHeight = 0;
  name->get_layout()->get_pixel_size(textWidth, textHeight);
  EXPECT_GE(name->get_allocated_height(), textHeight);
}

// Typing on looks at the rows still shown, but not at rows an answer has replaced since.
TEST(ContactsFilter, TypingOnAfterAnAnswerSeesItsRows) {
  auto book = [](std::vector<std::pair<std::string, std::string>> friends) {
    proto::AddressBookResponse answer;
    auto* item = answer.add_list();
    item->set_title(contacts::kFriendsSectionTitle);
    item->set_chattype(proto::CT_P2P);
    for (const auto& [id, name] : friends) {
      auto* info = item->add_list();
      info->set_id(id);
      info->set_name(name);
    }
    return answer;
  };
  contacts::ContactsModel model;
  model.applyAddressBook(book({{"u-1", "阿甲"}, {"u-2", "Bea"}}));
  EXPECT_TRUE(model.filterContacts("阿"));
  EXPECT_FALSE(model.filterContacts("阿甲"));  // the same rows
  EXPECT_TRUE(model.filterContacts("b"));
  EXPECT_FALSE(model.filterContacts("BE"));
  model.applyAddressBook(book({{"u-1", "阿甲"}, {"u-2", "Bea"}, {"u-3", "Beatrix"}}));
  ASSERT_TRUE(model.filterContacts("BEAT"));  // before the publication
  ASSERT_EQ(model.shownSections().size(), 2u);
  ASSERT_EQ(model.shownSections()[1].items.size(), 1u);
  EXPECT_EQ(model.shownSections()[1].items[0]->id, "u-3");
  // Back to a shorter keyword: every loaded row is looked at again.
  EXPECT_TRUE(model.filterContacts("b"));
  EXPECT_EQ(model.shownSections()[1].items.size(), 2u);
  // Name and id are matched each on its own, never across the two.
  for (const std::string keyword : {std::string("au-"), std::string("a\0u", 3)}) {
    model.filterContacts(keyword);
    EXPECT_EQ(model.shownSections().size(), 1u) << keyword;
  }
  model.filterContacts("U-3");
  ASSERT_EQ(model.shownSections().size(), 2u);
  EXPECT_EQ(model.shownSections()[1].items[0]->id, "u-3");
}

TEST_F(TabTest, DeletedFriendLeavesEverySectionForGood) {
  // An application of the same id as the friend goes with it.
  auto same = standin::applicationItem(7, 2, 1, "u-x", "邀请人", "f-2", "同号的群");
  applications_->setRequests({same});
  openTab();
  std::vector<std::string> events;
  auto sub = core::eventBus().on<core::AppEvent>(
      [&](const core::AppEvent& e) { events.push_back(e.type); });
  tab_->searchField().set_text("李");
  expand("好友");
  const contacts::ContactItem* li = row("李明");
  ASSERT_NE(li, nullptr);
  EXPECT_EQ(contacts::deleteEntryText(*li), "删除好友");

  // Refused: a toast, the row stays.
  applications_->setDeleteFriendAnswer(0, "不能删除");
  core::blockOn(page().deleteRow(*li));
  testsupport::drainLoop();
  EXPECT_TRUE(toasted("不能删除"));
  ASSERT_NE(row("李明"), nullptr);

  applications_->setDeleteFriendAnswer(1, "删除成功");
  core::blockOn(page().deleteRow(*row("李明")));
  testsupport::drainLoop();
  const auto bodies = bodiesTo(standin::kDeleteFriendPath);
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies.back(), (nlohmann::json{{"chatId", "f-2"}, {"chatType", 1}}));
  EXPECT_EQ(row("李明"), nullptr);
  EXPECT_EQ(events, std::vector<std::string>{"agree_invite_apply"});
  // Another keyword, no keyword: still gone, the application of that id too.
  for (const char* keyword : {"", "明", "f-"}) {
    tab_->searchField().set_text(keyword);
    EXPECT_EQ(row("李明"), nullptr) << keyword;
    EXPECT_EQ(row("同号的群"), nullptr) << keyword;
  }
  EXPECT_EQ(page().model().sections()[1].items.size(), 2u);
}

TEST_F(TabTest, DeletedApplicationLowersTheBadgeOnlyWhenUnanswered) {
  auto answered = standin::applicationItem(11, 1, 1, "u-b", "已答");
  answered.set_agree(1);
  applications_->setRequests({standin::applicationItem(10, 1, 1, "u-a", "未答"), answered});
  openTab();
  expand("申请/邀请");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return row("未答") != nullptr; }));
  EXPECT_EQ(page().model().unhandledTotal, 1);
  EXPECT_EQ(contacts::deleteEntryText(*row("未答")), "删除");
  core::blockOn(page().deleteRow(*row("已答")));
  // The list drops the row at its next rebuild, which a busy loop may run a little later.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return row("已答") == nullptr; }));
  EXPECT_EQ(page().model().unhandledTotal, 1);
  core::blockOn(page().deleteRow(*row("未答")));
  testsupport::drainLoop();
  EXPECT_EQ(page().model().unhandledTotal, 0);
  EXPECT_EQ(bodiesTo(standin::kDeleteRequestPath).back(), (nlohmann::json{{"id", 10}}));
  // Handling again never goes below 0.
  page().markApplicationHandled(10);
  EXPECT_EQ(page().model().unhandledTotal, 0);
}

TEST(ContactLabels, TheTable) {
  struct Case {
    nlohmann::json raw;
    bool unhandled;
    bool dot;
    std::vector<std::string> labels;
  } cases[] = {
      {{{"type", "invite"}, {"agree", 0}, {"ignore", 0}}, true, true, {}},
      {{{"type", "invite"}, {"agree", 0}, {"ignore", 0}}, false, false, {}},
      {{{"type", "invite"}, {"agree", 0}, {"ignore", 1}}, true, false, {"已忽略"}},
      {{{"type", "invite"}, {"agree", 1}}, false, false, {"已通过"}},
      {{{"type", "invite"}, {"agree", 2}}, false, false, {"已拒绝"}},
      {{{"type", "invite"}, {"agree", 3}}, false, false, {"已过期"}},
      {{{"type", "invite"}, {"agree", 4}}, false, false, {"已解散"}},
      {{{"type", "friend"}, {"isMine", 1}}, false, false, {"创建者"}},
      {{{"type", "friend"}, {"isMine", 100}}, false, false, {"群主"}},
      {{{"type", "friend"}, {"isMine", 2}}, false, false, {"管理员"}},
      {{{"type", "friend"}, {"isMine", 3}}, false, false, {}},
  };
  for (const auto& c : cases) {
    contacts::ContactItem item;
    item.raw = c.raw;
    item.unhandled = c.unhandled;
    const auto got = contacts::rowLabels(item);
    EXPECT_EQ(got.redDot, c.dot) << c.raw.dump();
    EXPECT_EQ(got.labels, c.labels) << c.raw.dump();
  }
  const std::pair<int, const char*> entries[] = {
      {1, "删除好友"}, {2, "退出群聊"}, {3, "删除机器人"}};
  for (const auto& [chatType, text] : entries) {
    contacts::ContactItem item;
    item.raw = {{"type", "friend"}, {"chatType", chatType}};
    EXPECT_EQ(contacts::deleteEntryText(item), text);
  }
}

// A reload keeps the rows it brings back unchanged; a changed one shows its new fields.
TEST(ContactsReload, ChangedRowsShowTheirNewFields) {
  auto book = [](const std::string& friendName, int vip, int groupRole) {
    proto::AddressBookResponse answer;
    auto* friends = answer.add_list();
    friends->set_title(contacts::kFriendsSectionTitle);
    friends->set_chattype(proto::CT_P2P);
    auto* kept = friends->add_list();
    kept->set_id("u-1");
    kept->set_name("阿甲");
    auto* changed = friends->add_list();
    changed->set_id("u-2");
    changed->set_name(friendName);
    changed->set_isvip(vip);
    auto* groups = answer.add_list();
    groups->set_title(contacts::kGroupsSectionTitle);
    groups->set_chattype(proto::CT_GROUP);
    auto* group = groups->add_list();
    group->set_id("g-1");
    group->set_name("读书会");
    group->set_ismine(groupRole);
    return answer;
  };
  contacts::ContactsModel model;
  model.applyAddressBook(book("阿乙", 0, 0));
  model.filterContacts("阿乙");  // the lower-case texts are made now
  ASSERT_EQ(model.shownSections().at(1).items.size(), 1u);
  const contacts::ContactItemRef first = model.sections().at(1).items.at(0);

  model.applyAddressBook(book("阿丙", 1, 100));
  model.publish();
  EXPECT_EQ(model.sections().at(1).items.at(0), first);  // unchanged: the same row
  // The renamed friend no longer matches its old name (only the applications are shown),
  // and matches its new one.
  EXPECT_EQ(model.shownSections().size(), 1u);
  model.filterContacts("阿丙");
  const auto& shown = model.shownSections().at(1);
  ASSERT_EQ(shown.items.size(), 1u);
  EXPECT_EQ(shown.items[0]->raw.at("name"), "阿丙");
  EXPECT_EQ(shown.items[0]->raw.at("isVip"), 1);
  EXPECT_EQ(contacts::rowLabels(*model.sections().at(2).items.at(0)).labels,
            std::vector<std::string>{"群主"});
}

TEST_F(TabTest, GroupRowsShowTheUsersRole) {
  openTab();
  expand("我加入的群聊");
  EXPECT_EQ(contacts::rowLabels(*row("读书会")).labels, std::vector<std::string>{"群主"});
  EXPECT_EQ(contacts::rowLabels(*row("跑步打卡")).labels, std::vector<std::string>{"管理员"});
  EXPECT_EQ(contacts::rowLabels(*row("AI Lab")).labels, std::vector<std::string>{"创建者"});
  // On screen too.
  uitest::settle();
  EXPECT_TRUE(tabtest::showsText(&page(), "群主"));
}

TEST_F(TabTest, TenThousandFriendsMakeWidgetsForTheVisibleRowsOnly) {
  std::vector<standin::BookEntry> many;
  for (int i = 0; i < 10000; ++i)
    many.push_back({"m-" + std::to_string(i), "朋友" + std::to_string(i)});
  book_->setAddressBook(standin::addressBookOf(many, {}, {}));
  openTab();
  expand("好友");
  uitest::settle();
  ASSERT_EQ(lines().size(), 10004u);
  auto range = page().list().visibleRange();
  EXPECT_LT(range.last - range.first, 40);
  std::vector<Gtk::Label*> labels;
  tabtest::collect(page(), labels);
  EXPECT_LT(labels.size(), 400u);
  page().list().jumpToIndex(9000);
  uitest::settle();
  range = page().list().visibleRange();
  EXPECT_GE(range.first, 8990);
  EXPECT_TRUE(tabtest::showsText(&page(), "朋友" + std::to_string(range.first - 2)));
}

}  // namespace
