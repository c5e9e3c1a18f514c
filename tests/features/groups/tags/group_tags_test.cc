// The tag list page and the tag dialogs against the stand-in.
#include <gtkmm/entry.h>

#include "core/log/log.h"
#include "features/chat/chat_info_panels.h"
#include "features/groups/install.h"
#include "tests/features/groups/tags/group_tags_env.h"

namespace tagstest {
namespace {

class GroupTagListTest : public GroupTagsTest {
 protected:
  // Null when the row has no widget yet or holds no part of that class; a caller that uses the
  // result directly has to wait for the row first.
  Gtk::Widget* part(int row, const char* cssClass) {
    Gtk::Widget* widget = listPage()->rowWidget(row);
    return widget ? uitest::findByClass(*widget, cssClass) : nullptr;
  }
  // The tap area is found by its type, since it may lie at any depth in the row; the first one met
  // is returned.
  ui::TapArea* rowTap(int row) {
    Gtk::Widget* widget = listPage()->rowWidget(row);
    if (!widget) return nullptr;
    return dynamic_cast<ui::TapArea*>(uitest::findWidget(
        *widget, [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w) != nullptr; }));
  }
};

TEST_F(GroupTagListTest, APlainMemberListsAndSearchesButManagesNothing) {
  // The level is lowered before the page opens, so the first rows are already built for a plain
  // member.
  setLevel(0);
  tags_->putTags(kGroup, {{1, "Alpha", "", "", 3}, {2, "Beta", "", "", 2}, {3, "Gamma", "", "", 1}});
  groups::GroupTagListPage* page = openList();
  ASSERT_NE(page, nullptr);
  // The answer may be in before the row widgets exist, so the last row is awaited before its parts
  // are read.
  ASSERT_TRUE(waitFor([&] { return page->rowWidget(2) != nullptr; }));
  EXPECT_EQ(lastBody(standin::kGroupTagListEndpoint),
            R"({"groupId":"g-300","size":15,"page":1,"tag":""})");
  EXPECT_FALSE(page->canManageGroupTags());
  EXPECT_FALSE(page->addButton().get_visible());
  for (int row = 0; row < 3; ++row) {
    EXPECT_FALSE(part(row, "group-tag-handle")->get_visible()) << row;
    EXPECT_FALSE(part(row, "group-tag-chevron")->get_visible()) << row;
  }
  // The tap must open nothing: only the list page stays on the stack.
  rowTap(0)->activate();
  EXPECT_EQ(dialogCount(), 1u);
  // The mixed case shows two things: the keyword is sent as typed, and it still finds Beta.
  page->searchField().set_text("bE");
  ASSERT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"Beta"}; }));
  EXPECT_EQ(lastJson(standin::kGroupTagListEndpoint).value("tag", ""), "bE");

  // Made an administrator: the page follows the record; the keyword still hides the handles.
  setLevel(2);
  uitest::settle();
  EXPECT_TRUE(page->canManageGroupTags());
  EXPECT_TRUE(page->addButton().get_visible());
  EXPECT_FALSE(part(0, "group-tag-handle")->get_visible());
  EXPECT_TRUE(part(0, "group-tag-chevron")->get_visible());
  page->searchField().set_text("");
  ASSERT_TRUE(waitFor([&] { return shownTags().size() == 3; }));
  // Both conditions hold only now, a managing level and an empty keyword. A filtered list shows
  // part of the tags, so a drag in it could not give the order of the whole.
  EXPECT_TRUE(part(0, "group-tag-handle")->get_visible());
  rowTap(1)->activate();
  EXPECT_NE(dialogAt<groups::GroupTagMembersPage>(1), nullptr);
}

TEST_F(GroupTagListTest, AShortPageEndsThePagingAndARepeatedIdKeepsOneCopy) {
  // The pages overlap on id 15: 15 rows and then 14, which is 29 rows but 28 different tags. The
  // second page is one row short of 15, and that is what ends the paging.
  std::vector<int> first, second;
  for (int id = 1; id <= 15; ++id) first.push_back(id);
  for (int id = 15; id <= 28; ++id) second.push_back(id);
  tags_->setListScript([&](const std::string&, int page) -> std::optional<std::string> {
    return listBody(page == 1 ? first : (page == 2 ? second : std::vector<int>{}));
  });
  // The second page is held back so that the repeated end reports arrive while its request is
  // still running.
  tags_->setListDelay([](const std::string&, int page) { return page > 1 ? 150ms : 0ms; });
  groups::GroupTagListPage* page = openList();
  ASSERT_EQ(page->tags().size(), 15u);
  EXPECT_TRUE(page->hasMore());
  // A fling reports the end many times: one request for the next page.
  reachEnd(page->reorderable().scroller(), 5);
  ASSERT_TRUE(waitFor([&] { return listPage()->tags().size() == 28; }));
  page = listPage();
  EXPECT_FALSE(page->hasMore());
  std::vector<std::int64_t> ids;
  for (const auto& t : page->tags()) ids.push_back(t.id);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 15), 1);
  // The copy that stays keeps its place as the last row of the first page, index 14.
  EXPECT_EQ(ids[14], 15);
  EXPECT_EQ(ids.back(), 28);
  reachEnd(page->reorderable().scroller(), 3);
  settleAnswers();
  // Two requests in all: the five reports asked for page 2 once, and the three after the short
  // page asked for nothing.
  EXPECT_EQ(requestsTo(standin::kGroupTagListEndpoint), 2u);
}

TEST_F(GroupTagListTest, AnOlderSearchAnswerArrivingLastIsDropped) {
  tags_->putTags(kGroup, {{1, "甲a", "", "", 2}, {2, "乙ab", "", "", 1}});
  // The answers are made to arrive in reverse: "a" is asked first but answered after 600 ms, "ab"
  // after 50 ms. The list opens with an empty keyword and is answered at once.
  tags_->setListDelay([](const std::string& keyword, int) {
    return keyword == "a" ? 600ms : (keyword == "ab" ? 50ms : 0ms);
  });
  groups::GroupTagListPage* page = openList();
  page->searchField().set_text("a");
  page->searchField().set_text("ab");
  ASSERT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"乙ab"}; }));
  // The opening load and one for each keyword: the request for "a" really went out, so its late
  // answer does come.
  ASSERT_EQ(requestsTo(standin::kGroupTagListEndpoint), 3u);
  // The condition is never true, so the loop runs for the full 900 ms, past the 600 ms of the
  // older answer. It matches "甲a" too, so letting it in would change the rows.
  testsupport::runLoopUntil([] { return false; }, 900ms);
  EXPECT_EQ(shownTags(), std::vector<std::string>{"乙ab"});
}

TEST_F(GroupTagListTest, AReorderWeighsEveryTagOfTheGroup) {
  tags_->putTags(kGroup, {{1, "A", "", "", 3}, {2, "B", "", "", 2}, {3, "C", "", "", 1}});
  groups::GroupTagListPage* page = openList();
  // A move onto its own place changes nothing; the order checked below comes from the next move,
  // which takes the third row to the top.
  page->reorderGroupTags(1, 1);
  page->reorderGroupTags(2, 0);
  ASSERT_TRUE(waitRequests(standin::kGroupTagSortEndpoint, 1));
  EXPECT_EQ(sentOrder(), (std::vector<std::pair<std::string, std::string>>{
                             {"3", "3"}, {"1", "2"}, {"2", "1"}}));
  EXPECT_TRUE(waitToast(groups::kTagSortDone));
  EXPECT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"C", "A", "B"}; }));

  // 40 tags, 15 shown: the rest is loaded before the order goes out.
  tags_->putTags(kGroup, numberedTags(40));
  page = listPage();
  page->searchField().set_text("x");
  page->searchField().set_text("");
  ASSERT_TRUE(waitFor([&] { return listPage()->tags().size() == 15 && !listPage()->loading(); }));
  // Takes the second tag to the top while 25 of the 40 are not loaded yet.
  listPage()->reorderGroupTags(1, 0);
  ASSERT_TRUE(waitRequests(standin::kGroupTagSortEndpoint, 2));
  const auto order = sentOrder();
  ASSERT_EQ(order.size(), 40u);
  EXPECT_EQ(order[0], (std::pair<std::string, std::string>{"2", "40"}));
  EXPECT_EQ(order[1], (std::pair<std::string, std::string>{"1", "39"}));
  // The tags behind the two that changed places keep their order. At index 2 stands tag 3 with
  // weight 38, and at index 39 tag 40 with weight 1.
  for (std::size_t j = 2; j < order.size(); ++j) {
    EXPECT_EQ(order[j].first, std::to_string(j + 1));
    EXPECT_EQ(order[j].second, std::to_string(40 - j));
  }
}

TEST_F(GroupTagListTest, ARefusedOrUnreadableSortKeepsTheOrder) {
  tags_->putTags(kGroup, {{1, "A", "", "", 3}, {2, "B", "", "", 2}, {3, "C", "", "", 1}});
  openList();
  struct Case {
    const char* body;
    std::string toast;
    bool prefixOnly;
  };
  // Three ways to fail: a refusal with a msg shows that msg, one without shows the default text,
  // and a body that is no JSON shows the prefix with some detail after it. Only the prefix is
  // compared there, as the detail is the parser's wording.
  const Case cases[] = {{R"({"code":0,"msg":"无权排序"})", "无权排序", false},
                        {R"({"code":0})", "排序失败", false},
                        {"<html>", groups::kTagSortFailedPrefix, true}};
  std::size_t sorts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    tags_->setBody(standin::kGroupTagSortEndpoint, c.body);
    listPage()->reorderGroupTags(0, 2);
    ASSERT_TRUE(waitRequests(standin::kGroupTagSortEndpoint, ++sorts));
    EXPECT_TRUE(c.prefixOnly ? waitToastStarting(c.toast) : waitToast(c.toast));
    // A refused move leaves the rows as they were, which also gives the next case the same start.
    EXPECT_EQ(shownTags(), (std::vector<std::string>{"A", "B", "C"}));
  }
}

// Opens the edit dialog straight on the host, without the list and member pages beneath it, so it
// stands at index 0 of the stack. Tests that come through the list find it at index 2.
class GroupTagDialogTest : public GroupTagsTest {
 protected:
  groups::GroupTagEditDialog* openEdit(const groups::GroupTag& tag) {
    groups::GroupTagEditDialog::show(*host_, *container_, kGroup, tag, [this] { ++done_; });
    return dialogAt<groups::GroupTagEditDialog>(0);
  }
  int done_ = 0;
};

TEST_F(GroupTagDialogTest, TheEditDialogReadsTheStoredColour) {
  std::vector<std::string> logged;
  // The sink applies to the whole process and writes into a local vector, so the previous one is
  // put back once the cases are done.
  auto previous = core::setAppLogSink([&](std::string_view line) { logged.emplace_back(line); });
  struct Case {
    const char* color;
    std::uint32_t argb;
    const char* shown;
    bool logs;
  };
  // Eight digits carry their own alpha and six get FF in front, so #4CAF50 becomes 0xFF4CAF50.
  // Anything else falls back to the default colour, yet the label shows the stored text. Only a
  // value of the right length with a bad digit is logged; an empty or short one is not.
  const Case cases[] = {{"", groups::kDefaultTagColor, "未选择颜色", false},
                        {"#80FF0000", 0x80FF0000, "#80FF0000", false},
                        {"#FFF", groups::kDefaultTagColor, "#FFF", false},
                        {"#12ZZ56", groups::kDefaultTagColor, "#12ZZ56", true},
                        {"#4CAF50", 0xFF4CAF50, "#4CAF50", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.color);
    logged.clear();
    groups::GroupTagEditDialog* dialog = openEdit({7, "老成员", c.color, "说明", 12});
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->state().color, c.argb);
    EXPECT_EQ(dialog->colorSwatch().color(), c.argb);
    EXPECT_EQ(dialog->colorLabel().get_text(), c.shown);
    EXPECT_EQ(dialog->tagField().get_text(), "老成员");
    EXPECT_EQ(dialog->state().sortText, "12");
    const bool wroteError = std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
      return l.rfind("颜色解析错误: ", 0) == 0;
    });
    EXPECT_EQ(wroteError, c.logs);
    // Closes the dialog so that the next case finds its own at index 0.
    for (auto& d : ui::openDialogs(*host_)) d->pop();
    uitest::settle();
  }
  core::setAppLogSink(previous);

  // Saved without a pick, the empty colour goes back as it was.
  openEdit({7, "老成员", "", "说明", 12});
  clickInTop("保存");
  ASSERT_TRUE(waitRequests(standin::kGroupTagEditEndpoint, 1));
  // Compared as text, so the order of the keys counts as well. The sort goes out as the number 12,
  // though the dialog holds it as text.
  EXPECT_EQ(lastBody(standin::kGroupTagEditEndpoint),
            R"({"id":7,"groupId":"g-300","tag":"老成员","color":"","desc":"说明","sort":12})");
}

TEST_F(GroupTagDialogTest, ThePickerSetsTheColourAtOnce) {
  groups::GroupTagEditDialog* dialog = openEdit({7, "老成员", "#80FF0000", "", 1});
  dialog->openTagColorPicker();
  ASSERT_EQ(dialogCount(), 2u);
  auto picker = ui::openDialogs(*host_).back();
  std::vector<std::string> names;
  // The visitor returns false for every widget, so the search never stops early and walks the
  // whole picker, gathering the swatches in tree order. A swatch has its colour as its accessible
  // name.
  uitest::findWidget(*picker->content(), [&](Gtk::Widget& w) {
    if (w.get_style_context()->has_class("group-tag-swatch")) names.push_back(w.get_accessible()->get_name());
    return false;
  });
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[0], "#F44336");
  EXPECT_EQ(names[1], "#E91E63");
  auto* red = uitest::findWidget(*picker->content(), [](Gtk::Widget& w) {
    return w.get_style_context()->has_class("group-tag-swatch") &&
           w.get_accessible()->get_name() == "#F44336";
  });
  static_cast<Gtk::Button*>(red)->clicked();
  uitest::settle();
  dialog = dialogAt<groups::GroupTagEditDialog>(0);
  // The pick reaches the edit dialog while the picker is still open, before its button is pressed.
  EXPECT_EQ(dialog->state().colorText, "#F44336");
  EXPECT_EQ(dialog->colorLabel().get_text(), "#F44336");
  EXPECT_EQ(dialog->colorSwatch().color(), 0xFFF44336u);
  EXPECT_EQ(dialogCount(), 2u);  // a swatch does not close the picker
  snap(*picker->content(), "color_picker");
  snap(*dialog, "edit_dialog");
  clickInTop("确定");
  EXPECT_EQ(dialogCount(), 1u);
}

TEST_F(GroupTagDialogTest, CreatingSendsTheFieldsAsTheyAre) {
  groups::GroupTagListPage* page = openList();
  page->addButton().clicked();
  ASSERT_NE(dialogAt<groups::GroupTagCreateDialog>(1), nullptr);
  EXPECT_EQ(dialogAt<groups::GroupTagCreateDialog>(1)->colorLabel().get_text(), "#2196F3");
  // Saved with nothing filled in: the empty name is not stopped in the dialog but sent, and after
  // the answer the dialog stays open for another try.
  clickInTop("保存");
  ASSERT_TRUE(waitRequests(standin::kGroupTagCreateEndpoint, 1));
  EXPECT_EQ(lastBody(standin::kGroupTagCreateEndpoint),
            R"({"groupId":"g-300","tag":"","color":"#2196F3","desc":"","sort":0})");
  EXPECT_TRUE(waitToast("标签名称不能为空"));
  EXPECT_EQ(dialogCount(), 2u);
  // Counted before the second save, so that the larger count at the end proves a reload after it.
  const std::size_t loads = requestsTo(standin::kGroupTagListEndpoint);
  dialogAt<groups::GroupTagCreateDialog>(1)->tagField().set_text("新标签");
  clickInTop("保存");
  EXPECT_TRUE(waitToast(groups::kTagCreated));
  EXPECT_TRUE(waitFor([&] { return dialogCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"新标签"}; }));
  EXPECT_GT(requestsTo(standin::kGroupTagListEndpoint), loads);
}

TEST_F(GroupTagDialogTest, DeletingAndSavingCloseTheMemberPageAndReloadTheList) {
  tags_->putTags(kGroup, {{1, "A", "", "", 3}, {2, "B", "", "", 2}});
  groups::GroupTagListPage* page = openList();
  // Walks the path a user takes, leaving the list at 0, the member page at 1 and the edit dialog
  // at 2. An ASSERT in a lambda leaves only the lambda, so the test goes on after a failure here.
  auto openEditOf = [&](int row) {
    listPage()->openTagMembers(row);
    ASSERT_NE(dialogAt<groups::GroupTagMembersPage>(1), nullptr);
    dialogAt<groups::GroupTagMembersPage>(1)->editButton().clicked();
    ASSERT_NE(dialogAt<groups::GroupTagEditDialog>(2), nullptr);
  };
  ASSERT_NE(page, nullptr);
  // A refusal (-1) shows its msg and keeps both open.
  openEditOf(0);
  tags_->setBody(standin::kGroupTagDeleteEndpoint, R"({"code":-1,"msg":"无权删除"})");
  clickInTop("删除标签组");
  EXPECT_NE(uitest::findLabel(*ui::openDialogs(*host_).back()->content(), "是否移除该标签组？"),
            nullptr);
  clickInTop("确 认");
  EXPECT_TRUE(waitToast("无权删除"));
  // Only the question is gone; the edit dialog and the member page are still on the list.
  EXPECT_EQ(dialogCount(), 3u);
  // Code 0 is a success.
  tags_->setBody(standin::kGroupTagDeleteEndpoint, std::nullopt);
  // The edit dialog is still open from the refusal, so the deletion is tried again from the same
  // place.
  clickInTop("删除标签组");
  clickInTop("确 认");
  EXPECT_TRUE(waitToast(groups::kTagDeleted));
  // One dialog left means that the member page went with the edit dialog, as its tag no longer
  // exists.
  EXPECT_TRUE(waitFor([&] { return dialogCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"B"}; }));
  // A saved edit does the same.
  openEditOf(0);
  // Row 0 is now B, since A was deleted above.
  dialogAt<groups::GroupTagEditDialog>(2)->tagField().set_text("B2");
  clickInTop("保存");
  EXPECT_TRUE(waitToast(groups::kTagEdited));
  EXPECT_TRUE(waitFor([&] { return dialogCount() == 1; }));
  EXPECT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"B2"}; }));
}

TEST_F(GroupTagListTest, TheChatInformationRowOpensTheList) {
  // Registers the opener that the chat information row looks up by its key; without it
  // openChatInfoDialog would have nothing to open for the tags.
  groups::installGroupTags();
  chat::ChatInfoDialogArgs args;
  args.chatId = kGroup;
  args.chatType = proto::CT_GROUP;
  EXPECT_TRUE(chat::openChatInfoDialog(chat::kDialogGroupTags, *container_, *host_, args));
  EXPECT_TRUE(waitFor([&] { return listPage() && requestsTo(standin::kGroupTagListEndpoint) == 1; }));
  // The registration outlives the test, so it is taken back for the tests that run after it in
  // this process.
  chat::unregisterChatInfoDialog(chat::kDialogGroupTags);
}

TEST_F(GroupTagListTest, Snapshot) {
  // One of the three has no colour, so the picture shows the fallback beside the stored colours.
  tags_->putTags(kGroup, {{1, "活跃", "#22C55E", "", 3}, {2, "核心成员", "", "", 2},
                          {3, "摄影", "#F44336", "", 1}});
  groups::GroupTagListPage* page = openList();
  ASSERT_TRUE(waitFor([&] { return page->rowWidget(2) != nullptr; }));
  snap(*page, "list_page");
}

}  // namespace
}  // namespace tagstest
