// The group posts drawer: rows and strips for 0, 3 and 10 posts, what a card shows (likes
// as 1 or "1", one-line titles, previews of plain and rich text), refresh after the end,
// a refused page and opening a post.
#include <gtkmm/label.h>

#include "app/nav/nav_state.h"
#include "core/async/launch.h"
#include "features/community/group_posts.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/group_posts_page.h"
#include "tests/features/community/find/find_env.h"
#include "ui/lists/lazy_list.h"
#include "ui/theme/theme_mode.h"

namespace findtest {
namespace {

using community::GroupPostsPage;

constexpr char kGroup[] = "200001";

// isLiked is raw JSON so that a test can pass the number 1 or the string "1". isVip follows the
// id: odd ids are VIP, even ones are not.
Json groupPost(std::int64_t id, const Json& isLiked = 0, const std::string& title = "标题",
               const std::string& content = "内容", int contentType = 1) {
  return {{"id", id},           {"title", title},         {"content", content},
          {"contentType", contentType}, {"senderNickname", "陈一鸣"}, {"senderAvatar", ""},
          {"isVip", id % 2},    {"createTime", 1765000000}, {"isLiked", isLiked},
          {"likeNum", 7},       {"commentNum", 4}};
}

std::vector<Json> groupPosts(int count) {
  std::vector<Json> out;
  for (int i = 1; i <= count; ++i) out.push_back(groupPost(i));
  return out;
}

class GroupPostsTest : public FindTest {
 protected:
  // The page has to go while the window it stands in and its container are still there.
  void TearDown() override {
    page_.reset();
    FindTest::TearDown();
  }
  GroupPostsPage& open(const std::string& group = kGroup) {
    page_ = std::make_unique<GroupPostsPage>(container(), group);
    page_->set_size_request(400, 400);
    page_->set_valign(Gtk::ALIGN_START);
    page_->set_halign(Gtk::ALIGN_START);
    show(*page_);
    waitIdle();
    return *page_;
  }
  // Until page 1 is in, page() stays below 1, which keeps the wait from ending before the first
  // request starts. Later calls in the same test rest on loading() alone.
  void waitIdle() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !page_->posts().pager().loading() && page_->posts().pager().page() >= 1;
    }));
    settle();
  }
  // Pages in the order they were requested; a page asked twice is listed twice.
  std::vector<int> pagesAsked() const {
    std::vector<int> out;
    for (const Json& b : bodiesOf(standin::kCommunityGroupPostsPath)) out.push_back(b["page"].get<int>());
    return out;
  }
  std::unique_ptr<GroupPostsPage> page_;
};

TEST_F(GroupPostsTest, ZeroThreeAndTenPosts) {
  struct Case {
    int posts;
    std::string firstEnd;
    std::string scrolledEnd;
    std::vector<int> pages;
  };
  // Ten posts fill a page, so the end shows only after an empty page 2. Three posts are a short
  // page and end the list at once, with no second request.
  const std::vector<Case> cases = {
      {0, "还没有文章，点击聊天输入框下方发文章按钮发布", "还没有文章，点击聊天输入框下方发文章按钮发布", {1}},
      {3, "—— 到底了 ——", "—— 到底了 ——", {1}},
      {10, "", "—— 到底了 ——", {1, 2}},
  };
  for (const Case& c : cases) {
    service_->clearRequests();
    find_->putGroupPosts(kGroup, groupPosts(c.posts));
    open();
    EXPECT_EQ(page_->posts().posts().size(), static_cast<std::size_t>(c.posts));
    EXPECT_EQ(page_->endText(), c.firstEnd) << c.posts;
    // The rows' real heights replace the estimates as they show: scroll until at the end.
    for (int i = 0; i < 5 && !page_->paging().atEnd(); ++i) {
      // maxExtent() is read anew in each round, since it changes once real heights are known. Five
      // rounds bound the loop if the end is never reached.
      page_->list().scrollToOffset(page_->list().maxExtent());
      settle();
    }
    // The loop above only settles, so the request for page 2 may still be under way here.
    waitIdle();
    EXPECT_EQ(page_->endText(), c.scrolledEnd) << c.posts;
    // The strip row on screen says it too, also when it came with an appended page.
    auto* strip = dynamic_cast<Gtk::Label*>(page_->list().rowWidget(c.posts));
    ASSERT_NE(strip, nullptr) << c.posts;
    EXPECT_EQ(strip->get_text(), c.scrolledEnd);
    EXPECT_EQ(pagesAsked(), c.pages) << c.posts;
  }
  EXPECT_EQ(bodiesOf(standin::kCommunityGroupPostsPath).front(),
            (Json{{"groupId", kGroup}, {"size", 10}, {"page", 1}}));
}

TEST_F(GroupPostsTest, CardsShowLikesTitlesAndPreviews) {
  find_->putGroupPosts(
      kGroup, {groupPost(1, 1, "第一行\n第二行", "正文\r\n第二段"), groupPost(2, "1"),
               groupPost(3, 0), groupPost(4, "0"),
               groupPost(5, 0, "富文本", R"([{"insert":"加粗"},{"insert":"\n普通"},{"retain":3}])", 3),
               groupPost(6, 0, "坏的富文本", "不是 JSON [", 3)});
  open();
  // One entry for each post above: 1 and "1" count as liked, 0 and "0" do not.
  const std::vector<bool> liked = {true, true, false, false, false, false};
  for (std::size_t i = 0; i < liked.size(); ++i) {
    auto row = page_->shownPost(i);
    ASSERT_TRUE(row) << i;
    EXPECT_EQ(row->liked, liked[i]) << i;
    EXPECT_EQ(row->likes, "7");
    EXPECT_EQ(row->comments, "4");
    // Row i holds id i + 1, so even rows have odd ids: row 0 is id 1, and 1 % 2 marks it as VIP.
    EXPECT_EQ(row->vip, i % 2 == 0);
  }
  // A line break in a title becomes a space, while in the preview below "\r\n" is dropped and the
  // two parts join.
  EXPECT_EQ(page_->shownPost(0)->title, "第一行 第二行");
  EXPECT_EQ(page_->shownPost(0)->preview, "正文第二段");
  EXPECT_EQ(page_->shownPost(0)->nickname, "陈一鸣");
  // Content type 3 is read as a list of operations: the insert texts are joined without their line
  // break, and the retain entry adds nothing.
  EXPECT_EQ(page_->shownPost(4)->preview, "加粗普通");
  // Rich text that does not parse gives an empty preview, not the raw string.
  EXPECT_EQ(page_->shownPost(5)->preview, "");
}

TEST_F(GroupPostsTest, RefreshAfterTheEndReplacesTheRowsOnceLoaded) {
  find_->putGroupPosts(kGroup, groupPosts(3));
  open();
  EXPECT_EQ(page_->endText(), "—— 到底了 ——");
  find_->putGroupPosts(kGroup, groupPosts(10));
  // Refreshes on the notifier itself and blocks until it is done, so no scroll or layout has a
  // part in the pages counted below.
  core::blockOn(page_->posts().refreshGroupPosts());
  EXPECT_EQ(page_->posts().posts().size(), 10u);
  // Ten posts are a full page, so the end text from the three old posts is taken back.
  EXPECT_EQ(page_->endText(), "");
  // A refused page shows its msg and keeps the rows; the next end asks that page again.
  find_->setCode(standin::kCommunityGroupPostsPath, 0, "群不存在");
  core::blockOn(page_->posts().loadGroupPosts());
  EXPECT_EQ(toasts().back(), "群不存在");
  EXPECT_EQ(page_->posts().posts().size(), 10u);
  find_->setCode(standin::kCommunityGroupPostsPath, 1, "");
  core::blockOn(page_->posts().loadGroupPosts());
  // Open, refresh, the refused page 2, then page 2 again. The refusal does not advance the page,
  // and the repeat comes back empty, which brings the end text.
  EXPECT_EQ(pagesAsked(), (std::vector<int>{1, 1, 2, 2}));
  EXPECT_EQ(page_->endText(), "—— 到底了 ——");
}

TEST_F(GroupPostsTest, ACardOpensItsPost) {
  find_->putGroupPosts(kGroup, {groupPost(41), groupPost(42)});
  open();
  // The argument is the row's index, not the post's id: row 1 is post 42.
  page_->openGroupPost(1);
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), (Json{{"postId", 42}}));
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::post);
}

TEST_F(GroupPostsTest, Snapshots) {
  std::vector<Json> posts;
  for (int n = 0; n < 5; ++n) posts.push_back(standin::generatedGroupPost(kGroup, n));
  find_->putGroupPosts(kGroup, posts);
  // The page is built anew under each palette and dropped before the next one is set.
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    page_ = std::make_unique<GroupPostsPage>(container(), kGroup);
    page_->set_size_request(400, 700);
    page_->set_halign(Gtk::ALIGN_START);
    page_->set_valign(Gtk::ALIGN_START);
    show(*page_);
    waitIdle();
    const bool dark = mode == ui::ChatThemeMode::dark;
    uitest::writeSnapshot(*page_, dark ? "community/group_posts_dark" : "community/group_posts_light",
                          ui::palette().background);
    page_.reset();
  }
  // Puts back the palette that the tear-down does not touch.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace findtest
