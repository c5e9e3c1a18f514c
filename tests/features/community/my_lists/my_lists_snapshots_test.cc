// Pictures of the four "我的" panes, light and dark, as the community pane builds them.
#include <gtest/gtest.h>

#include "features/community/community_slots.h"
#include "features/community/install.h"
#include "features/community/my_post_list.h"
#include "features/community/views/my_post_list_page.h"
#include "features/me/views/coin_records_page.h"
#include "tests/features/community/my_lists/my_lists_env.h"
#include "tests/support/loop.h"
#include "ui/controls/tab_bar.h"
#include "ui/lists/paged_list_view.h"
#include "ui/theme/palette.h"

namespace {

using mylists::Json;
using mylists::kMe;
using mylists::myPost;
using mylists::reward;

// Runs the same pictures once for each palette. The parameter picks both the colours and the file
// suffix, so the dark picture of the own posts is written as community_my_posts_dark and does not
// overwrite the light one.
class MyListsSnapshotTest : public mylists::MyListsTest,
                            public ::testing::WithParamInterface<ui::ChatThemeMode> {
 protected:
  void SetUp() override {
    MyListsTest::SetUp();
    if (IsSkipped()) return;
    community::install();
    window_ = std::make_unique<uitest::TestWindow>(820, 620);
    const Json group = {{"id", 8}, {"groupId", "200001"}, {"name", "产品讨论组"}};
    // One row of each look: a draft, a rejected post, a liked rich-text post and a post from a
    // group.
    mine_->putMyPosts(
        kMe, Json::array({myPost(901, "草稿：通知设置的建议", {{"isDraft", 1}, {"content", "还没写完……"}}),
                          myPost(2, "被退回的文章", {{"auditStatus", 1}}),
                          myPost(3, "新版本的富文本说明",
                                 {{"contentType", 3},
                                  {"content", R"([{"insert":"富文本"},{"insert":"预览\n"}])"},
                                  {"isLiked", "1"}}),
                          myPost(4, "来自群聊的需求清单", {{"group", group}})}));
    mine_->putCollectedPosts(kMe, Json::array({myPost(11, "傍晚的江边", {{"senderNickname", "陈一鸣"}})}));
    std::string longText;
    for (int i = 0; i < 8; ++i) longText += "写得很详细，照着步骤做下来终于解决了。";
    // The amounts cover a positive, a zero and a negative reward.
    mine_->putRewardRecords(kMe, "post",
                            Json::array({reward(5.0, 2), reward(0.0, 3), reward(-2.0, 4)}));
    // One short comment and one of eight joined sentences, so that the picture shows how a row
    // copes with long text.
    mine_->putRewardRecords(kMe, "comment",
                            Json::array({reward(2.0, 2, "很实用"), reward(1.0, 4, longText)}));
    community_->putBlockedAuthors(kMe, Json::array({tabtest::person("10009", "广告账号"),
                                                    tabtest::person("10010", "刷屏用户")}));
  }
  void TearDown() override {
    if (window_) window_->window().remove();
    pane_.reset();
    // The palette is shared by the whole process. Without this a dark run would colour the tests
    // that follow it.
    uitest::usePalette(ui::ChatThemeMode::light);
    MyListsTest::TearDown();
  }
  std::string suffix() const { return GetParam() == ui::ChatThemeMode::dark ? "_dark" : "_light"; }
  // The old pane leaves the window first, because assigning pane_ destroys it. References taken
  // from an earlier openPane() are dead after the next call.
  Gtk::Widget& openPane(int view) {
    if (window_) window_->window().remove();
    pane_ = (*community::communityPane(view))(container());
    show(*pane_);
    return *pane_;
  }
  void snap(Gtk::Widget& w, const std::string& name) {
    settle();
    uitest::writeSnapshot(w, "community_" + name + suffix(), ui::palette().background);
  }

  std::unique_ptr<Gtk::Widget> pane_;
};

TEST_P(MyListsSnapshotTest, TheFourPanes) {
  // Set before the panes are built, so that they are made with the colours of this run.
  uitest::usePalette(GetParam());
  for (int view : {community::kCommunityMyPosts, community::kCommunityCollectedPosts}) {
    auto& page = dynamic_cast<community::MyPostListPage&>(openPane(view));
    // Both lists are shorter than a page of 10, so they end in a non-empty end text. An idle pager
    // alone does not prove that the rows have arrived.
    waitFor([&] { return !page.posts().pager().loading() && !page.endText().empty(); });
    snap(page, view == community::kCommunityMyPosts ? "my_posts" : "collected_posts");
  }
  auto& coins = dynamic_cast<me::CoinRecordsPage&>(openPane(community::kCommunityRewardRecords));
  waitFor([&] { return asked(standin::kRewardRecordPath) >= 1; });
  auto* posts = dynamic_cast<ui::PagedListBase*>(coins.tabs().view(1));
  // The three rows are the post rewards stored in SetUp. The refresh header has to be gone as
  // well, or it would be in the picture.
  waitFor([&] { return posts->rowCount() == 3 && !posts->headerShown(); });
  snap(coins, "post_rewards");
  coins.tabs().select(2);
  // The second view is looked up again on each pass, and a null counts as not ready yet, so the
  // wait also covers a view that appears some time after the tab is selected.
  waitFor([&] {
    auto* list = dynamic_cast<ui::PagedListBase*>(coins.tabs().view(2));
    return list && list->rowCount() == 2 && !list->headerShown();
  });
  snap(coins, "comment_rewards");
  // This replaces the coin pane, so `coins` and `posts` must not be used from here on.
  auto& blocked = dynamic_cast<ui::PagedListBase&>(openPane(community::kCommunityBlockedAuthors));
  waitFor([&] { return blocked.rowCount() == 2 && !blocked.headerShown(); });
  snap(blocked, "blocked_authors");
}

INSTANTIATE_TEST_SUITE_P(Palettes, MyListsSnapshotTest,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

}  // namespace
