/*
 * Tests the coin reward sheets of a comment and of a post with one parameterized suite, then the
 * way from the post page to the reply, reward and report sheets. RewardCase holds what differs
 * between the two: the request path and two amounts to choose in turn. The sheet reports a
 * successful reward through a callback, which the fixture records in rewards_ together with
 * whether the sheet was still open. The last test uses the plain SheetsTest fixture and opens the
 * sheets by clicking in the page instead.
 */
#include <gtest/gtest.h>

#include "features/community/install.h"
#include "features/community/views/comment_row.h"
#include "features/community/views/reward_sheet_dialog.h"
#include "tests/features/community/post_sheets/sheets_env.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace sheetstest {
namespace {

// Both sheets through what differs between them.
struct RewardCase {
  const char* name;
  const char* path;
  // Both amounts must be ones the sheet offers, and optionOf() has to know their positions. The
  // tests choose first, then second, and expect second to win.
  std::int64_t first;
  std::int64_t second;
};

const RewardCase kRewardCases[] = {
    {"comment", standin::kCommunityCommentRewardPath, 1, 2},
    {"post", standin::kCommunityPostRewardPath, 5, 2},
};

class RewardSheetTest : public SheetsTest, public ::testing::WithParamInterface<RewardCase> {
 protected:
  void SetUp() override {
    SheetsTest::SetUp();
    if (IsSkipped()) return;
    // Stores the comment kComment under kPost with no replies, neither embedded nor served; the
    // comment sheet needs it as its target.
    putThread(Json::array(), Json::array());
    // The comment list makes the comment known to the stand-in.
    community_->comments(kPost);
  }

  community::RewardSheet& open() {
    auto rewarded = [this](std::int64_t amount) {
      rewards_.push_back(amount);
      // Read inside the callback, because afterwards the sheet is closed and the order could no
      // longer be seen. The null test covers a call made before route_ is assigned.
      openWhenRewarded_ = route_ && route_->isOpen();
    };
    const bool comment = std::string(GetParam().name) == "comment";
    route_ = comment ? community::openCommentRewardSheet(host(), kPost, kComment, "10002", rewarded)
                     : community::openPostRewardSheet(host(), kPost, "10002", rewarded);
    settle();
    auto* sheet = dynamic_cast<community::RewardSheet*>(
        uitest::findByClass(*route_->content(), "reward-sheet"));
    EXPECT_NE(sheet, nullptr);
    return *sheet;
  }

  // Index of the option of `amount`.
  std::size_t optionOf(std::int64_t amount) const {
    const bool comment = std::string(GetParam().name) == "comment";
    // The comment sheet has 1 at index 0 and 2 at index 1; the post sheet has 2 at index 0 and 5
    // at index 1. So the comment case moves its choice from option 0 to 1, and the post case from
    // 1 to 0.
    if (comment) return amount == 1 ? 0 : 1;
    return amount == 2 ? 0 : 1;
  }

  std::vector<std::int64_t> rewards_;
  bool openWhenRewarded_ = false;
};

TEST_P(RewardSheetTest, WithoutAChoiceItOnlyAsksForOne) {
  auto& sheet = open();
  // Before a choice both options are dimmed; choosing one raises it to full opacity and dims the
  // other.
  EXPECT_NEAR(sheet.option(0).get_opacity(), community::kRewardDimmedOpacity, 0.01);
  EXPECT_NEAR(sheet.option(1).get_opacity(), community::kRewardDimmedOpacity, 0.01);
  sheet.submitButton().clicked();
  settle();
  EXPECT_EQ(lastToast(), "请选择投币数量");
  EXPECT_EQ(asked(GetParam().path), 0u);
  EXPECT_TRUE(route_->isOpen());
}

TEST_P(RewardSheetTest, TheLastChoiceIsSentOnceAndHandedBackBeforeClosing) {
  const RewardCase& c = GetParam();
  // The delay keeps the first request running while the second click arrives.
  community_->setDelay(c.path, std::chrono::milliseconds(300));
  auto& sheet = open();
  sheet.option(optionOf(c.first)).clicked();
  sheet.option(optionOf(c.second)).clicked();
  EXPECT_DOUBLE_EQ(sheet.option(optionOf(c.second)).get_opacity(), 1.0);
  EXPECT_NEAR(sheet.option(optionOf(c.first)).get_opacity(), community::kRewardDimmedOpacity,
              0.01);
  // A second tap while the first request runs sends nothing more.
  sheet.submitButton().clicked();
  sheet.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !route_->isOpen(); }));
  const auto sent = bodiesOf(c.path);
  ASSERT_EQ(sent.size(), 1u);
  // The choice is an integer but goes out as a JSON float, 2.0 rather than 2. The type is checked
  // separately because comparing the values would treat both as equal.
  EXPECT_TRUE(sent[0]["amount"].is_number_float());
  EXPECT_DOUBLE_EQ(sent[0]["amount"].get<double>(), static_cast<double>(c.second));
  EXPECT_EQ(sent[0]["recvId"], "10002");
  EXPECT_EQ(sent[0]["postId"], kPost);
  EXPECT_EQ(rewards_, (std::vector<std::int64_t>{c.second}));
  EXPECT_TRUE(openWhenRewarded_);
  EXPECT_EQ(lastToast(), "投币成功");
}

TEST_P(RewardSheetTest, ARefusalKeepsTheSheetAndItsChoice) {
  const RewardCase& c = GetParam();
  community_->setCode(c.path, 0, "金币余额不足");
  auto& sheet = open();
  sheet.option(optionOf(c.second)).clicked();
  sheet.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "金币余额不足"; }));
  EXPECT_TRUE(route_->isOpen());
  EXPECT_EQ(sheet.amount(), c.second);
  EXPECT_FALSE(sheet.submitting());
  EXPECT_TRUE(rewards_.empty());
  // A failure without an answer shows nothing and leaves the sheet usable.
  community_->setCode(c.path, 1, "");
  community_->setFailing(c.path, true);
  sheet.submitButton().clicked();
  // The refused submit was request 1 and this is request 2. Waiting for the count as well as for
  // the idle sheet ties the checks below to this attempt.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return asked(c.path) == 2u && !sheet.submitting(); }));
  EXPECT_TRUE(route_->isOpen());
  EXPECT_EQ(lastToast(), "金币余额不足");
  community_->setFailing(c.path, false);
  sheet.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !route_->isOpen(); }));
  // Three submits, one entry: the callback runs for the accepted reward only, and the amount
  // chosen at the start was kept without choosing again.
  EXPECT_EQ(rewards_, (std::vector<std::int64_t>{c.second}));
}

TEST_P(RewardSheetTest, Snapshots) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    auto& sheet = open();
    sheet.option(optionOf(GetParam().second)).clicked();
    settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("community/reward_") + GetParam().name + "_" +
                              (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                          ui::palette().background);
    sheet.closeButton().clicked();
    settle();
    EXPECT_FALSE(route_->isOpen());
  }
  uitest::usePalette(ui::ChatThemeMode::light);
  // Closing with an amount chosen but not submitted must not call back.
  EXPECT_TRUE(rewards_.empty());
}

// The name becomes the suffix of each test, as in Sheets/RewardSheetTest.Snapshots/post.
// GoogleTest accepts only letters, digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Sheets, RewardSheetTest, ::testing::ValuesIn(kRewardCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sheetstest

namespace sheetstest {
namespace {

// The post page's entries reach the sheets through the slots the feature fills at start.
TEST_F(SheetsTest, ThePostPageOpensTheSheets) {
  // A function-local static runs install() once per process, even if the test is repeated.
  static const bool installed = (community::install(), true);
  ASSERT_TRUE(installed);
  // Comment 81 is already rewarded and comment 80 is not, so the same coin button can be tried
  // both ways. Comment 80 also carries the one reply that its link counts.
  Json rewarded = detailtest::commentMap(81, kPost, detailtest::kOther);
  rewarded["isReward"] = 1;
  Json withReplies = detailtest::commentMap(80, kPost, detailtest::kOther, 1);
  withReplies["replies"] = Json::array({replyMap(800, detailtest::kMe, "内嵌")});
  community_->putComments(kPost, Json::array({withReplies, rewarded}));
  open(kPost);
  // Asks for the open dialogs afresh on each call and returns the content of the topmost, or null
  // when none is open.
  const auto top = [&]() -> Gtk::Widget* {
    auto dialogs = ui::openDialogs(*page_);
    return dialogs.empty() ? nullptr : dialogs.back()->content();
  };
  ASSERT_NE(page_->commentRow(80), nullptr);
  EXPECT_EQ(page_->commentRow(80)->repliesLink().get_label(), "查看1条回复>");
  page_->commentRow(80)->repliesLink().clicked();
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_NE(uitest::findByClass(*top(), "comment-replies"), nullptr);
  // The page opened this sheet, so route_ is not set and the dialog is closed through the page's
  // own list.
  ui::openDialogs(*page_).back()->pop();
  settle();

  // On a comment already rewarded the coin button gives a toast and opens no sheet.
  page_->commentRow(81)->coinButton().clicked();
  settle();
  EXPECT_EQ(lastToast(), "您已投币");
  EXPECT_EQ(top(), nullptr);
  page_->commentRow(80)->coinButton().clicked();
  settle();
  ASSERT_NE(top(), nullptr);
  auto* sheet = dynamic_cast<community::RewardSheet*>(uitest::findByClass(*top(), "reward-sheet"));
  ASSERT_NE(sheet, nullptr);
  sheet->choose(2);
  sheet->submit();
  // The sheet closes itself once the reward is accepted, so an empty dialog list marks the
  // success.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return top() == nullptr; }));
  settle();
  // The row shows the reward it handed back.
  auto i = state().commentIndex(80);
  ASSERT_TRUE(i.has_value());
  // Comment 80 started without a reward, so this flag can only come from the sheet's callback
  // updating the page's state.
  EXPECT_TRUE(state().comments[*i].isReward());

  page_->commentRow(80)->reportComment();
  settle();
  ASSERT_NE(top(), nullptr);
  EXPECT_NE(uitest::findByClass(*top(), "report-dialog"), nullptr);
  ui::openDialogs(*page_).back()->pop();
  settle();
}

}  // namespace
}  // namespace sheetstest
