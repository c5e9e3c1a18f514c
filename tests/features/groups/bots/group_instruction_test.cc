// The instruction settings page: the weights a new order sends, failed and refused sorts,
// the permission chooser, and answers of the wrong shape.
#include <gtkmm/label.h>

#include "features/groups/group_instruction.h"
#include "tests/features/groups/bots/group_instruction_env.h"

namespace groupbots {
namespace {

using Order = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Checks the instruction settings page from the sort text it sends to the way it handles accepted,
// failed, refused and malformed answers. A reorder shows on the page at once and is then sent;
// success also renews the composer's list, while a failure brings back the server's order. Most
// tests replace one endpoint's handler, wait for a toast or a request, and compare the page's rows
// with the stored ones.
TEST(GroupInstructionSort, TheTopRowWeighsTheRowCount) {
  std::vector<groups::GroupInstruction> rows = {{7, "A", "", 0}, {9, "B", "", 1}, {3, "C", "", 2}};
  EXPECT_EQ(groups::instructionSortText("g1", rows),
            R"([{"groupId":"g1","instructionId":"7","sort":"3"},)"
            R"({"groupId":"g1","instructionId":"9","sort":"2"},)"
            R"({"groupId":"g1","instructionId":"3","sort":"1"}])");
  EXPECT_EQ(groups::instructionSortText("g1", {}), "[]");
}

TEST_F(GroupInstructionTest, ANewOrderIsSentReloadedAndReachesTheComposer) {
  open();
  EXPECT_EQ(shownNames(), (Names{"A", "B", "C"}));
  // The cases build on each other. Moving 2 to 0 turns A, B, C into C, A, B, and moving 0 to 2
  // from there gives A, B, C again. The target is the index the row ends up at, not a gap between
  // rows.
  struct Case {
    const char* what;
    int from, to;
    Names shown;
    Order sent;
  } cases[] = {
      {"C to the top", 2, 0, {"C", "A", "B"}, {{"103", "3"}, {"101", "2"}, {"102", "1"}}},
      {"C dropped at the end", 0, 2, {"A", "B", "C"}, {{"101", "3"}, {"102", "2"}, {"103", "1"}}},
  };
  for (const auto& c : cases) {
    toasts_->closeAll();
    const std::size_t sorts = requestsTo(standin::kGroupInstructionSortEndpoint);
    page_->reorder(c.from, c.to);
    // Checked right after reorder() without waiting, so the row must move before the server has
    // answered.
    EXPECT_EQ(shownNames(), c.shown) << c.what << ": the row moves at once";
    EXPECT_TRUE(toasts_->loadingShown()) << c.what;
    ASSERT_TRUE(waitToast(groups::kInstructionSortDone)) << c.what;
    EXPECT_FALSE(toasts_->loadingShown()) << c.what;
    EXPECT_EQ(requestsTo(standin::kGroupInstructionSortEndpoint), sorts + 1) << c.what;
    // A weight is the row count minus the row's index: with three rows the top one gets 3 and the
    // last one 1.
    EXPECT_EQ(sentOrder(), c.sent) << c.what;
    // The composer's list of the chat loads the stored order again.
    EXPECT_TRUE(waitFor([&] { return composerNames() == c.shown; })) << c.what;
  }
}

TEST_F(GroupInstructionTest, FailedAndRefusedSortsReloadTheServersOrder) {
  open();
  // A failed request has no text of its own and shows the fixed failure message; a refusal shows
  // the text the server sent.
  struct Case {
    standin::Reply reply;
    std::string toast;
  } cases[] = {
      {standin::Reply{.status = 500, .body = ""}, groups::kInstructionSortFailed},
      {standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "排序太频繁")}, "排序太频繁"},
  };
  for (const auto& c : cases) {
    toasts_->closeAll();
    // The handler stays registered after this round of the loop, so it holds its own copy of the
    // case.
    service_->on("POST", standin::kGroupInstructionSortEndpoint,
                 [c](const standin::RecordedRequest&) { return c.reply; });
    const std::size_t loads = requestsTo(standin::kGroupInstructionListEndpoint);
    const std::size_t botLists = requestsTo(standin::kGroupBotsPath);
    page_->reorder(2, 0);
    // The new order shows first even though the sort will fail; the reload then undoes it. The
    // second round relies on that, as it starts from A, B, C again.
    EXPECT_EQ(shownNames(), (Names{"C", "A", "B"}));
    ASSERT_TRUE(waitToast(c.toast));
    EXPECT_FALSE(toasts_->loadingShown());
    EXPECT_TRUE(waitFor([&] { return shownNames() == Names{"A", "B", "C"}; })) << c.toast;
    EXPECT_GT(requestsTo(standin::kGroupInstructionListEndpoint), loads);
    // The stored order did not change, so the composer has nothing new to load.
    EXPECT_EQ(requestsTo(standin::kGroupBotsPath), botLists) << "the composer is not reloaded";
  }
}

TEST_F(GroupInstructionTest, ThePermissionChooserSetsTheValueAndARefusalKeepsTheLabel) {
  // Set before the page loads, so that the first row starts with the label of value 0.
  admin_->putAuth(101, 0);
  open();
  EXPECT_NE(uitest::findLabel(*page_->rowWidget(0), "所有人可用"), nullptr);
  snap(*page_, "instruction_page");
  auto route = page_->openAuthChooser(0);
  ASSERT_TRUE(route);
  Gtk::Widget* chooser = route->content();
  ASSERT_NE(chooser, nullptr);
  EXPECT_NE(uitest::findLabel(*chooser, groups::kInstructionAuthTitle), nullptr);
  for (const auto& entry : groups::instructionAuthLabels()) {
    EXPECT_NE(uitest::findButton(*chooser, entry.label), nullptr) << entry.label;
  }
  pressInTop("群主可用");
  EXPECT_FALSE(route->isOpen());
  ASSERT_TRUE(waitToast("设置成功"));
  // The instruction id goes out as a number here, while the sort text carries ids as strings.
  EXPECT_EQ(lastJson(standin::kGroupInstructionSettingEndpoint),
            (nlohmann::json{{"groupId", kGroup}, {"instructionId", 101}, {"auth", 2}}));
  // The row is looked up again on each try, because a pointer taken earlier may be out of date
  // once the page has updated its rows.
  EXPECT_TRUE(waitFor([&] {
    Gtk::Widget* row = page_->rowWidget(0);
    return row && uitest::findLabel(*row, "群主可用");
  }));

  // Refused: the server's text, and the label stays.
  toasts_->closeAll();
  service_->on("POST", standin::kGroupInstructionSettingEndpoint, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "无权修改")};
  });
  page_->openAuthChooser(0);
  pressInTop("所有人禁用");
  ASSERT_TRUE(waitToast("无权修改"));
  // An unchanged label cannot be waited for, so the answers are left to settle before it is read.
  settleAnswers();
  // The value is still 2 from the accepted choice above, not the 0 the test began with.
  EXPECT_EQ(page_->instructions()[0].auth, 2);
  EXPECT_NE(uitest::findLabel(*page_->rowWidget(0), "群主可用"), nullptr);

  // Dismissed without a choice: nothing is sent.
  const std::size_t sets = requestsTo(standin::kGroupInstructionSettingEndpoint);
  auto dismissed = page_->openAuthChooser(1);
  // Closes the chooser without a choice; the count taken before it was opened must not move.
  dismissed->dismiss();
  settleAnswers();
  EXPECT_EQ(requestsTo(standin::kGroupInstructionSettingEndpoint), sets);
}

TEST_F(GroupInstructionTest, AnswersOfTheWrongShapeChangeNothing) {
  open();
  // In turn: data without the list, a list that is a string, no data at all, text that is not
  // JSON, and an empty body. The first three carry code 1, so the shape alone has to be noticed.
  const char* bodies[] = {
      R"({"code":1,"msg":"ok","data":{}})",
      R"({"code":1,"msg":"ok","data":{"instructions":"A,B"}})",
      R"({"code":1,"msg":"ok"})",
      "not json",
      "",
  };
  for (const char* body : bodies) {
    const std::string text = body;
    service_->on("POST", standin::kGroupInstructionListEndpoint,
                 [text](const standin::RecordedRequest&) { return standin::Reply{.body = text}; });
    const std::size_t loads = requestsTo(standin::kGroupInstructionListEndpoint);
    page_->reload();
    // The rows should stay as they are, so the test waits for the request and not for a change;
    // otherwise the checks could pass before the answer was handled.
    ASSERT_TRUE(waitRequests(standin::kGroupInstructionListEndpoint, loads + 1)) << body;
    settleAnswers();
    EXPECT_EQ(shownNames(), (Names{"A", "B", "C"})) << body;
    EXPECT_TRUE(toastTexts().empty()) << body;
  }
  // A refusal toasts its text and keeps the rows.
  service_->on("POST", standin::kGroupInstructionListEndpoint, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "群不存在")};
  });
  page_->reload();
  ASSERT_TRUE(waitToast("群不存在"));
  // A refused load keeps the rows already shown instead of emptying the page.
  EXPECT_EQ(shownNames(), (Names{"A", "B", "C"}));
}

TEST_F(GroupInstructionTest, AGroupWithoutBotsShowsAnEmptyList) {
  lists_->putGroupBots(kGroup, {}, {}, {});
  // Placed directly, because open() waits for a third row that an empty group never gets.
  page_ = place(Gtk::make_managed<groups::GroupInstructionSettingsPage>(*container_, kGroup));
  ASSERT_TRUE(waitRequests(standin::kGroupInstructionListEndpoint, 1));
  settleAnswers();
  EXPECT_TRUE(page_->instructions().empty());
  // An index past the end gives null rather than a widget.
  EXPECT_EQ(page_->rowWidget(0), nullptr);
}

}  // namespace
}  // namespace groupbots
