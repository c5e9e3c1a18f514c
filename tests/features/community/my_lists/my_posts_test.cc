// The own and collected posts pane on real widgets: the first pages and their end strip,
// the next page only at the very end, the rows of drafts, rejected, rich-text and group
// posts, what a row opens, and refused pages that keep the list.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include "app/nav/nav_state.h"
#include "app/shell/shell_slots.h"
#include "features/community/community_slots.h"
#include "features/community/install.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/my_post_list.h"
#include "features/community/views/my_post_list_page.h"
#include "tests/features/community/my_lists/my_lists_env.h"
#include "tests/support/loop.h"
#include "ui/common/tap_area.h"
#include "ui/lists/lazy_list.h"

namespace {

using mylists::Json;
using mylists::kMe;
using mylists::myPost;
using mylists::myPosts;

// Opens the page directly instead of through the pane builder. The page is a managed widget, so
// page_ merely borrows it, and a later open() points page_ at a new page with a list of its own.
class MyPostsTest : public mylists::MyListsTest {
 protected:
  void SetUp() override {
    MyListsTest::SetUp();
    if (IsSkipped()) return;
    // Short enough that 10 rows overflow it.
    window_ = std::make_unique<uitest::TestWindow>(700, 400);
  }
  void TearDown() override {
    page_ = nullptr;
    // A test may put a lambda here that holds references to its local variables. It has to go
    // before another test can call it.
    app::shellSlots().addFriendInfoPage = nullptr;
    MyListsTest::TearDown();
  }

  community::MyPostListPage& open(const std::string& kind = community::kMyPostsKind) {
    page_ = Gtk::make_managed<community::MyPostListPage>(container(), kind);
    show(*page_);
    settleList();
    return *page_;
  }
  // waitFor lays the page out once its condition holds, and a layout can bring the list to its end
  // and start another load. The second wait covers a load begun that way.
  void settleList() {
    waitFor([&] { return !page_->posts().pager().loading(); });
    waitFor([&] { return !page_->posts().pager().loading(); });
  }
  // `fromEnd` is in pixels, and 0 is the very end. The extent is read on each call because it
  // changes as rows are added and measured.
  void scrollTo(double fromEnd) {
    auto adj = page_->scroller().get_vadjustment();
    adj->set_value(adj->get_upper() - adj->get_page_size() - fromEnd);
    settle();
  }
  // The list builds rows lazily, so the row is scrolled to and laid out before its widget is asked
  // for.
  Gtk::Widget& row(int index) {
    page_->list().jumpToIndex(index);
    settle();
    Gtk::Widget* w = page_->list().rowWidget(index);
    EXPECT_NE(w, nullptr) << index;
    return *w;
  }
  // The label is there and neither it nor a box around it in the row is hidden.
  static bool shows(Gtk::Widget& root, const std::string& text) {
    Gtk::Widget* w = uitest::findLabel(root, text);
    if (!w) return false;
    // get_visible tells a widget's own flag and not that of its parents, hence the walk upwards.
    // `root` itself is not checked.
    for (; w && w != &root; w = w->get_parent()) {
      if (!w->get_visible()) return false;
    }
    return true;
  }
  std::size_t rows() { return page_->posts().rows().size(); }

  community::MyPostListPage* page_ = nullptr;
};

TEST_F(MyPostsTest, FirstPagesAndTheirEndStrip) {
  struct Case {
    int posts;
    std::size_t rows;
    const char* endText;
    bool hasMore;
  };
  // A page counts as the last when it has fewer than 10 rows. With exactly 10 posts the pager
  // still expects more and shows no end text, though no 11th post exists.
  for (const Case c : {Case{0, 0, "还没有文章", false}, Case{3, 3, "—— 到底了 ——", false},
                       Case{10, 10, "", true}}) {
    SCOPED_TRACE(c.posts);
    mine_->putMyPosts(kMe, myPosts(1, c.posts));
    open();
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(page_->endText(), c.endText);
    EXPECT_EQ(page_->posts().pager().hasMore(), c.hasMore);
  }
  // One request for each open(). The case of 10 rows does not go on to page 2 by itself, because
  // the rows overflow the 400 px window and the view is not at its end.
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(bodiesOf(standin::kMyPostListPath).front().value("size", 0), 10);
}

TEST_F(MyPostsTest, TheNextPageOnlyAtTheVeryEnd) {
  mine_->putMyPosts(kMe, myPosts(1, 15));
  open();
  ASSERT_EQ(rows(), 10u);
  // Near the end first, so that the rows there are measured and the extent is final.
  scrollTo(200);
  scrollTo(5);
  // Five pixels before the end is not yet the end, so page 2 has not been asked.
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1}));
  scrollTo(0);
  settleList();
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1, 2}));
  EXPECT_EQ(rows(), 15u);
  EXPECT_EQ(page_->endText(), "—— 到底了 ——");
  // The end of a complete list asks nothing more; a pull starts from page 1 again.
  scrollTo(0);
  EXPECT_EQ(asked(standin::kMyPostListPath), 2u);
  // Pulled from the top, the reloaded 10 rows leave the view away from the end, so that no page 2
  // follows page 1.
  page_->scroller().get_vadjustment()->set_value(0);
  settle();
  page_->paging().pullToRefresh();
  settleList();
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1, 2, 1}));
  // The refresh replaces the 15 rows with the first 10 and makes the pager expect more again.
  EXPECT_EQ(rows(), 10u);
  EXPECT_TRUE(page_->posts().pager().hasMore());
}

TEST_F(MyPostsTest, KindChoosesTheList) {
  community_->putBoard(tabtest::infoBoard(3, "读书会", kMe), nullptr, nullptr);
  mine_->putCollectedPosts(kMe, myPosts(50, 2));
  // "history" is not a known kind: it asks the own list, just as "mine" does. That list is empty
  // here, while two collected posts are stored, so the row count also tells which list was shown.
  for (const char* kind : {"collect", "mine", "history"}) {
    SCOPED_TRACE(kind);
    // Cleared in each round, so that the counts below belong to one kind.
    service_->clearRequests();
    open(kind);
    const bool collect = std::string(kind) == "collect";
    EXPECT_EQ(asked(standin::kCollectedPostListPath), collect ? 1u : 0u);
    EXPECT_EQ(asked(standin::kMyPostListPath), collect ? 0u : 1u);
    EXPECT_EQ(rows(), collect ? 2u : 0u);
  }
}

TEST_F(MyPostsTest, PanesTwoAndThreeEachMakeAFreshList) {
  community::install();
  for (auto [view, kind] : {std::pair{community::kCommunityMyPosts, "mine"},
                            std::pair{community::kCommunityCollectedPosts, "collect"}}) {
    const app::PageBuilder* build = community::communityPane(view);
    ASSERT_NE(build, nullptr);
    std::unique_ptr<Gtk::Widget> a = (*build)(container());
    std::unique_ptr<Gtk::Widget> b = (*build)(container());
    auto* page = dynamic_cast<community::MyPostListPage*>(a.get());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->posts().kind(), kind);
    // Two builds of one pane must not share a list, or paging in one would change the other.
    EXPECT_NE(&page->posts(), &dynamic_cast<community::MyPostListPage&>(*b).posts());
    // The pages are destroyed without waiting for their loads, and the loop runs afterwards, so a
    // late answer would find its page gone.
    a.reset();
    b.reset();
    settle();
  }
}

TEST_F(MyPostsTest, RowsOfDraftsRejectedRichTextAndGroupPosts) {
  const Json group = {{"id", 8},
                      {"groupId", "200001"},
                      {"name", "产品讨论组"},
                      {"avatarUrl", ""},
                      {"introduction", "介绍"}};
  // Row 2 has an image between two texts: the texts are joined and the image and the final line
  // break dropped, giving "abcd". Row 3 holds JSON that is cut off.
  mine_->putMyPosts(
      kMe, Json::array({myPost(901, "草稿标题", {{"isDraft", 1}}),
                        myPost(2, "被退回", {{"auditStatus", 1}}),
                        myPost(3, "富文本",
                               {{"contentType", 3},
                                {"content", R"([{"insert":"ab"},{"insert":{"image":"x.png"}},)"
                                            R"({"insert":"cd\n"}])"}}),
                        myPost(4, "坏内容", {{"contentType", 3}, {"content", "[{\"insert\":"}}),
                        myPost(5, "群里来的", {{"group", group}, {"content", "第一行\n第二行"}})}));
  open();
  ASSERT_EQ(rows(), 5u);

  Gtk::Widget& draft = row(0);
  EXPECT_TRUE(shows(draft, "草稿"));
  // A draft shows its mark and not the sender's name.
  EXPECT_FALSE(shows(draft, "演示用户"));
  EXPECT_FALSE(shows(draft, "审核未通过"));
  Gtk::Widget& rejected = row(1);
  EXPECT_TRUE(shows(rejected, "演示用户"));
  EXPECT_TRUE(shows(rejected, "审核未通过"));
  EXPECT_TRUE(shows(row(2), "abcd"));
  // Unreadable rich text gives an empty preview, and the row itself stays in the list.
  EXPECT_EQ(page_->posts().rows()[3].preview, "");
  Gtk::Widget& fromGroup = row(4);
  // The line break is taken out, so both lines of the content read as one.
  EXPECT_TRUE(shows(fromGroup, "第一行第二行"));
  EXPECT_TRUE(shows(fromGroup, "来自群聊："));
  // Group id 0: no source group.
  EXPECT_FALSE(shows(row(1), "来自群聊："));

  std::string cardOf;
  // The slot stands in for the group's card and records the id it is given. It refers to the local
  // cardOf, which is why TearDown clears it.
  app::shellSlots().addFriendInfoPage = [&](proto::ChatType type, const std::string& id, Gtk::Window*) {
    if (type == proto::CT_GROUP) cardOf = id;
  };
  // The row is fetched again because the check of row 1 scrolled the list away from it.
  auto* groupName = dynamic_cast<Gtk::Button*>(uitest::findButton(row(4), "产品讨论组"));
  ASSERT_NE(groupName, nullptr);
  groupName->clicked();
  // The card is opened with the groupId "200001", not with the group's own id 8.
  EXPECT_EQ(cardOf, "200001");
}

TEST_F(MyPostsTest, ADraftOpensTheEditorAndAPostItsPage) {
  mine_->putMyPosts(kMe, Json::array({myPost(901, "草稿标题", {{"isDraft", 1}}),
                                      myPost(7, "文章")}));
  open();
  ASSERT_EQ(rows(), 2u);
  // Activates the first tap area found in the row, which is the same as a click on the row's body.
  auto tap = [&](int index) {
    auto* area = dynamic_cast<ui::TapArea*>(uitest::findWidget(
        row(index), [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w) != nullptr; }));
    ASSERT_NE(area, nullptr);
    area->activate();
  };
  auto cover = [&] { return container().get(app::homeCoverProvider)->get(); };
  auto args = [&] { return container().get(app::homeCoverArgsProvider)->get(); };

  tap(0);
  EXPECT_EQ(cover(), app::HomeCover::postCreate);
  // A draft's id goes out as draftId, and the other arguments are zero or empty. A published post
  // sends just its postId.
  EXPECT_EQ(args(), (Json{{"baId", 0}, {"needCoin", 0}, {"groupId", ""}, {"draftId", 901}}));
  tap(1);
  EXPECT_EQ(cover(), app::HomeCover::post);
  EXPECT_EQ(args(), (Json{{"postId", 7}}));
  // The comment count opens the post too.
  container().get(app::homeCoverProvider)->set(app::HomeCover::none);
  auto* comments = dynamic_cast<Gtk::Button*>(uitest::findByClass(row(1), "my-post-comments"));
  ASSERT_NE(comments, nullptr);
  comments->clicked();
  EXPECT_EQ(cover(), app::HomeCover::post);
  EXPECT_EQ(args(), (Json{{"postId", 7}}));
}

TEST_F(MyPostsTest, RefusedPagesKeepTheListAndShowTheMessage) {
  mine_->putMyPosts(kMe, myPosts(1, 15));
  open();
  ASSERT_EQ(rows(), 10u);
  mine_->setCode(standin::kMyPostListPath, 0, "服务繁忙");
  scrollTo(0);
  settleList();
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1, 2}));
  EXPECT_EQ(rows(), 10u);
  // A refused page is not taken for the last one: there is no end text, and the list can still ask
  // for more.
  EXPECT_EQ(page_->endText(), "");
  EXPECT_EQ(toasts(), (std::vector<std::string>{"服务繁忙"}));
  // A refused refresh keeps the rows too.
  page_->paging().pullToRefresh();
  settleList();
  EXPECT_EQ(rows(), 10u);
  // The refused page is asked again, not skipped.
  mine_->setCode(standin::kMyPostListPath, 1, "");
  // Setting an adjustment to the value it already has sends no signal, so the view moves 20 px
  // away before it returns to the end.
  scrollTo(20);
  scrollTo(0);
  settleList();
  // Page 1, the refused page 2, the refused refresh, then page 2 again: the refused refresh did
  // not set the paging back to its start.
  EXPECT_EQ(pagesAsked(standin::kMyPostListPath), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(rows(), 15u);
  // Index 14 holds post 15, so the retried page was appended without a gap or a repeat.
  EXPECT_EQ(page_->posts().rows()[14].post.id(), 15);
  // A failure without an answer changes nothing and shows nothing.
  mine_->setFailing(standin::kMyPostListPath, true);
  const std::size_t shown = toasts().size();
  page_->paging().pullToRefresh();
  settleList();
  EXPECT_EQ(rows(), 15u);
  // Not an equality, because toasts shown earlier may disappear during the wait.
  EXPECT_LE(toasts().size(), shown);
}

}  // namespace
