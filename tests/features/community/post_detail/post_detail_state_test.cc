// The post page's state on the stand-in: loading and its failures, the menus' rules, delete,
// pin, copy and share, the toggles' click guard, opening the post's board, the composer's
// rule, and comments: paging, replies, a top-level comment and deletes.
#include <gtest/gtest.h>

#include "app/nav/nav_state.h"
#include "app/neighbours/community_view.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "features/community/board_info.h"
#include "features/community/board_posts.h"
#include "features/community/community_page_key.h"
#include "features/community/post_detail_state.h"
#include "tests/features/community/post_detail/post_detail_env.h"
#include "tests/support/loop.h"

namespace {

using community::PostMenuAction;
using community::PostMenuItem;
using detailtest::commentMaps;
using detailtest::Json;
using detailtest::kBoardA;
using detailtest::kBoardB;
using detailtest::kMe;
using detailtest::kOther;
using detailtest::postMap;
using detailtest::PostDetailTest;

// Drops the identifiers and keeps the order, so the expected lists below also fix the place of
// each entry.
std::vector<std::string> titlesOf(const std::vector<community::PostMenuEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.title);
  return out;
}

TEST(PostMenuTest, EntriesFollowAuthorAdminLevelAndBoardCreator) {
  struct Case {
    bool author;
    std::int64_t isAdmin;
    bool creator;
    bool sticky;
    std::vector<std::string> titles;
  };
  // An author can edit, delete and move in each case, and gains the pin entry through an admin
  // level or as the board's creator. For others, level 1 or being the creator adds delete and pin,
  // while move needs level 2. A pinned post turns the last entry into "取消置顶".
  const Case cases[] = {
      {true, 0, false, false, {"复制原文", "编辑", "删除", "移动文章"}},
      {true, 1, false, false, {"复制原文", "编辑", "删除", "移动文章", "置顶文章"}},
      {true, 0, true, true, {"复制原文", "编辑", "删除", "移动文章", "取消置顶"}},
      {false, 0, false, false, {"复制原文", "举报", "屏蔽该作者"}},
      {false, 1, false, false, {"复制原文", "举报", "屏蔽该作者", "删除", "置顶文章"}},
      {false, 2, false, true, {"复制原文", "举报", "屏蔽该作者", "删除", "移动文章", "取消置顶"}},
      {false, 0, true, false, {"复制原文", "举报", "屏蔽该作者", "删除", "置顶文章"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(titlesOf(community::postMenuEntries(c.author, c.isAdmin, c.creator, c.sticky)),
              c.titles)
        << c.author << " " << c.isAdmin << " " << c.creator;
  }
  // The identifiers differ between the menus.
  const auto mine = community::postMenuEntries(true, 1, false, false);
  // itemOne is "删除" in the author's menu but "举报" in the other one, and pinning is itemFour here
  // and itemFive there. Code that handles a chosen entry therefore has to know which menu it came
  // from; the identifier alone is ambiguous.
  EXPECT_EQ(mine[2].item, PostMenuItem::itemOne);
  EXPECT_EQ(mine[4].item, PostMenuItem::itemFour);
  const auto others = community::postMenuEntries(false, 2, false, false);
  EXPECT_EQ(others[1].item, PostMenuItem::itemOne);
  EXPECT_EQ(others[3].item, PostMenuItem::itemThree);
  EXPECT_EQ(others[5].item, PostMenuItem::itemFive);
}

TEST(PostShareTextTest, TheServersTextWinsElseTitleAndLink) {
  // A server text is returned untouched, and the title and link are ignored. An empty one falls
  // back to the prefix, the title, a space and the link.
  EXPECT_EQ(community::postShareText("看看这篇 https://x/1", "标题", "https://site/c/p/1"),
            "看看这篇 https://x/1");
  EXPECT_EQ(community::postShareText("", "标题", "https://site/c/p/1"),
            "【栎桥社区】标题 https://site/c/p/1");
}

TEST_F(PostDetailTest, LoadsThePostItsBoardAndFirstCommentPage) {
  community_->addPosts(kBoardB, {postMap(5, kBoardB, kOther, 1, "正文")});
  // Three comments fit into the first page of 10, so the pager reports that there is no more.
  community_->putComments(5, Json(commentMaps(100, 3, 5)));
  community_->setAdminLevel(kMe, kBoardB, 1);
  open(5);
  EXPECT_EQ(state().board.id(), kBoardB);
  EXPECT_EQ(state().isAdmin, 1);
  EXPECT_EQ(state().comments.size(), 3u);
  EXPECT_FALSE(state().pager.hasMore());
  EXPECT_FALSE(state().notFound);
  // Level 1 on another user's board gives delete and pin but no move entry; the state takes its
  // inputs from the loaded post, board and level.
  EXPECT_EQ(titlesOf(state().menuEntries()),
            (std::vector<std::string>{"复制原文", "举报", "屏蔽该作者", "删除", "置顶文章"}));
}

TEST_F(PostDetailTest, ARefusedGroupListShowsNotFound) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "正文")});
  // The group list alone is refused while the post itself exists, so one failed part is enough to
  // make the whole page "not found".
  community_->setCode(standin::kCommunityPostGroupsPath, 0, "文章已下架");
  // No waiting here, because the load is meant to end in notFound, which the next line waits for.
  open(5, false);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return state().notFound; }));
  settle();
  EXPECT_TRUE(page_->showingNotFound());
  EXPECT_NE(uitest::findLabel(*page_, "文章不存在"), nullptr);
  // The toast carries the server's message, whereas the page shows its own fixed text; exactly one
  // toast is expected.
  EXPECT_EQ(toasts(), std::vector<std::string>{"文章已下架"});
}

TEST_F(PostDetailTest, PostIdZeroSendsNothing) {
  // No load starts for id 0, so waiting for one would run into the time limit.
  open(0, false);
  settle();
  EXPECT_EQ(asked(standin::kCommunityPostDetailPath), 0u);
  EXPECT_EQ(asked(standin::kCommunityPostGroupsPath), 0u);
  EXPECT_EQ(asked(standin::kCommunityCommentListPath), 0u);
  // The error is raised by the client itself, as none of the three requests was sent.
  EXPECT_EQ(toasts(), std::vector<std::string>{"文章加载出错，请重试"});
}

TEST_F(PostDetailTest, DeleteTrimsTheShownBoardsListOnlyWhenItIsThePostsBoard) {
  for (const bool sameBoard : {true, false}) {
    SCOPED_TRACE(sameBoard);
    // gtest has already run SetUp once, so each round first takes that state down and builds a new
    // one; gtest's own TearDown then closes the last round.
    TearDown();
    SetUp();
    community_->addPosts(kBoardA, {postMap(5, kBoardA, kMe, 1, "a"), postMap(6, kBoardA, kMe, 1, "b")});
    community_->addPosts(kBoardB, {postMap(7, kBoardB, kOther, 1, "c")});
    // The deleted post is on board A in both rounds; what changes is the board whose list is
    // shown.
    const std::int64_t shown = sameBoard ? kBoardA : kBoardB;
    // The board has to be chosen before the list is loaded, since loadBoardPosts() is not told
    // which board it is for.
    container().get(community::currentBoardProvider)->setCurrentBoard(community::initBoardInfo(shown));
    auto list = container().get(community::boardPostListProvider);
    list->loadBoardPosts(false);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !list->state().loading && list->state().page == 1; }));
    const std::size_t before = list->state().posts.size();
    open(5);
    bool deleted = false;
    // Subscribed before the delete starts, so the event cannot be missed.
    auto sub = core::eventBus().on<std::string>([&](const std::string& e) {
      if (e == core::kEventPostDelete) deleted = true;
    });
    state().deletePost().detach();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return deleted; }));
    // Board A's list goes from 2 posts to 1, while board B's single post stays. List, cover and
    // toast are checked without further waiting, so they must be settled by the time the event
    // arrives.
    EXPECT_EQ(list->state().posts.size(), sameBoard ? before - 1 : before);
    EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::none);
    EXPECT_EQ(lastToast(), "删除成功");
  }
}

TEST_F(PostDetailTest, PinToastFollowsTheValueBeforeTheRequest) {
  for (const int sticky : {0, 1}) {
    SCOPED_TRACE(sticky);
    TearDown();
    SetUp();
    Json post = postMap(5, kBoardA, kMe, 1, "a");
    post["isSticky"] = sticky;
    community_->addPosts(kBoardA, {post});
    open(5);
    state().togglePin().detach();
    // A successful toggle closes the page, so the cleared cover marks the end of the request.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return container().get(app::homeCoverProvider)->get() == app::HomeCover::none; }));
    // The toast names what was done: a post with isSticky 0 was pinned, one with 1 was unpinned.
    // The page's own copy of the post keeps the old value, as the next check shows.
    EXPECT_EQ(lastToast(), sticky ? "取消成功" : "置顶成功");
    EXPECT_EQ(state().post.isSticky(), sticky == 1);
  }
}

TEST_F(PostDetailTest, CopyAndShareReachTheDesktopClipboard) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kMe, 1, "原文 第一行"),
                                 postMap(6, kBoardA, kMe, 1, "")});
  // Post 5 alone gets a text from the server; post 6 has none and tests the fallback.
  community_->setShareLink(5, "服务器给的分享文字");
  open(5);
  state().copyContent();
  // Copying goes through the platform channel and is answered later, so the clipboard is read
  // after the toast has appeared.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(lastToast(), "原文已复制到粘贴板");
  // Reading through a separate process shows that the text reached the desktop's clipboard and not
  // just the plugin.
  EXPECT_EQ(clipboardByXclip(), "原文 第一行");

  state().copyShareText();
  // A toast from the first copy is already recorded, so the wait is for this exact text and not
  // for any toast.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "🔗链接已复制"; }));
  EXPECT_EQ(clipboardByXclip(), "服务器给的分享文字");

  // Without a share text: prefix, title and the post's web address.
  open(6);
  state().copyContent();
  // Empty content is turned down at once, without a round trip, so no wait is needed. This toast
  // also comes between the two equal share toasts, so the next wait cannot be met by the older
  // one.
  EXPECT_EQ(lastToast(), "文章内容为空");
  state().copyShareText();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "🔗链接已复制"; }));
  EXPECT_EQ(clipboardByXclip(),
            "【栎桥社区】帖子\n6 " + community::postWebLink(6));
}

TEST_F(PostDetailTest, ADoubleClickOnALikeSendsOneRequest) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  community_->putComments(5, Json(commentMaps(100, 2, 5)));
  // Both answers are held back for 100 ms, so the second call of each pair meets a pending request
  // and is dropped.
  community_->setDelay(standin::kCommunityPostLikePath, std::chrono::milliseconds(100));
  community_->setDelay(standin::kCommunityCommentLikePath, std::chrono::milliseconds(100));
  open(5);
  state().likePost();
  state().likePost();
  state().likeComment(100);
  state().likeComment(100);
  // Waits for the post and the comment, because the two requests finish independently of each
  // other.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !state().likePending() && state().comments[0].isLiked(); }));
  EXPECT_EQ(asked(standin::kCommunityPostLikePath), 1u);
  EXPECT_EQ(asked(standin::kCommunityCommentLikePath), 1u);
  // The page shows what the server holds.
  EXPECT_TRUE(state().post.isLiked());
  // One like takes the post from 4 to 5 and the comment from 1 to 2; a second request would have
  // brought them back to where they started.
  EXPECT_EQ(state().post.likeNum(), 5);
  EXPECT_EQ(community_->post(5)["isLiked"], 1);
  EXPECT_EQ(state().comments[0].likeNum(), 2);
  // Once answered, a click toggles back.
  state().likePost();
  // The guard lasts as long as the request: after the answer the next click goes through and takes
  // the count from 5 back to 4.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !state().post.isLiked(); }));
  EXPECT_EQ(state().post.likeNum(), 4);
}

TEST_F(PostDetailTest, TheBoardCardOpensThePostsBoardAndReloadsTheMountedList) {
  community_->addPosts(kBoardA, {postMap(1, kBoardA, kOther, 1, "a")});
  community_->addPosts(kBoardB, {postMap(7, kBoardB, kOther, 1, "b"), postMap(8, kBoardB, kOther, 1, "c")});
  // The search lies over board A's page, whose list is mounted.
  container().get(community::currentBoardProvider)->setCurrentBoard(community::initBoardInfo(kBoardA));
  container().get(community::communitySearchOpenProvider)->set(true);
  // Plays the part of the board page behind the search: it reloads the list when told to and
  // counts how often that happens.
  struct MountedBoardPage : community::BoardPageState {
    explicit MountedBoardPage(core::Container& c) : container(c) {}
    void refreshBoardPage() override {
      ++refreshes;
      container.get(community::boardPostListProvider)->loadBoardPosts(false);
    }
    core::Container& container;
    int refreshes = 0;
  };
  auto mounted = std::make_shared<MountedBoardPage>(container());
  // The key gives the state access to the mounted page, so openPostBoard() can refresh it without
  // knowing its type.
  community::communityPageKey().attach(mounted);
  std::string chosen;
  auto sub = core::eventBus().on<core::AppEvent>([&](const core::AppEvent& e) {
    if (e.type == core::AppEvent::kBaOnChoice) chosen = e.data;
  });
  open(7);
  state().openPostBoard().detach();
  auto list = container().get(community::boardPostListProvider);
  // Requires exactly one refresh, and page 1 with loading over, so that the posts checked below
  // come from the finished reload.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return mounted->refreshes == 1 && !list->state().loading && list->state().page == 1; }));
  // The event is not tied to the list's answer and may come later, so it has its own wait; its
  // value is checked further down.
  testsupport::runLoopUntil([&] { return !chosen.empty(); });
  EXPECT_EQ(container().get(community::currentBoardProvider)->state().id, kBoardB);
  // The name shows that the board's data was set along with its id, since the test itself passes
  // ids alone to initBoardInfo().
  EXPECT_EQ(container().get(community::currentBoardProvider)->state().name, "读书会");
  EXPECT_EQ(list->state().posts.size(), 2u);
  EXPECT_EQ(list->state().posts.front().id(), 7);
  // From here on each part of the navigation is checked: search closed, board page in view, post
  // cover gone and the tab selected.
  EXPECT_FALSE(container().get(community::communitySearchOpenProvider)->get());
  EXPECT_EQ(container().get(app::communityViewProvider)->get(), app::kCommunityBoardPage);
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::none);
  EXPECT_EQ(container().get(app::selectTabProvider)->get(), app::SelectTab::alley);
  EXPECT_EQ(chosen, std::to_string(kBoardB));
  // The key is shared by the process, while the mounted page refers to this test's container, so
  // it must not stay attached for later tests.
  community::communityPageKey().detach(mounted.get());
}

TEST_F(PostDetailTest, TheComposerFollowsPublishAuthority) {
  struct Case {
    int authority;
    const char* creator;
    bool shown;
  };
  // Authority 0 and 1 let the viewer comment on another user's board. Authority 2 hides the
  // composer, except when the viewer created the board, as in the last case.
  const Case cases[] = {{0, kOther, true}, {1, kOther, true}, {2, kOther, false}, {2, kMe, true}};
  std::int64_t id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.authority);
    // Stores board B again under the same id with this case's creator and authority; it has to
    // happen before open(), which loads the board.
    community_->putBoard(detailtest::boardMap(kBoardB, "读书会", c.creator, c.authority), nullptr,
                         nullptr);
    community_->addPosts(kBoardB, {postMap(++id, kBoardB, kOther, 1, "a")});
    open(id);
    EXPECT_EQ(state().commentingAllowed(), c.shown);
    EXPECT_EQ(page_->composer().get_visible(), c.shown);
  }
}

TEST_F(PostDetailTest, RepliesTopLevelCommentsAndTheReplyTarget) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  // 12 comments with 10 to a page leave 2 for page 2, so the pager still has more after the first
  // load.
  community_->putComments(5, Json(commentMaps(100, 12, 5)));
  open(5);
  ASSERT_EQ(state().comments.size(), 10u);
  EXPECT_TRUE(state().pager.hasMore());

  // A reply raises the answered comment's count without a reload.
  const std::size_t listsBefore = asked(standin::kCommunityCommentListPath);
  state().setReplyTo(state().comments[1]);
  EXPECT_EQ(page_->composerInput().get_placeholder_text(), "回复评论者101");
  page_->composerInput().set_text("同意");
  page_->send();
  // The cleared reply target marks the accepted reply. The input is emptied separately, hence the
  // second wait.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !state().replyTo; }));
  testsupport::runLoopUntil([&] { return page_->composerInput().get_text().empty(); });
  // The count of comment 101 rises from 0 to 1 in place, and the next check shows that the list
  // was not asked for again.
  EXPECT_EQ(state().comments[1].repliesNum(), 1);
  EXPECT_EQ(asked(standin::kCommunityCommentListPath), listsBefore);
  EXPECT_EQ(bodiesOf(standin::kCommunityCommentPath).back()["commentId"], 101);
  EXPECT_EQ(page_->composerInput().get_placeholder_text(), "回复");

  // An empty input sends nothing.
  page_->send();
  settle();
  // The one request is the reply sent before; the empty input added none.
  EXPECT_EQ(asked(standin::kCommunityCommentPath), 1u);

  // A top-level comment reloads page 1 and reopens paging.
  state().loadMoreComments();
  // Page 2 brings the last 2 comments and ends paging. This is list request number listsBefore +
  // 1.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !state().pager.hasMore(); }));
  page_->composerInput().set_text("新评论");
  page_->send();
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    // More than listsBefore + 1 requests means that a further one followed page 2, namely the
    // reload caused by the new comment.
    return asked(standin::kCommunityCommentListPath) > listsBefore + 1 && !state().pager.loading();
  }));
  EXPECT_EQ(bodiesOf(standin::kCommunityCommentListPath).back()["page"], 1);
  EXPECT_EQ(state().comments.front().content(), "新评论");
  // There are now 13 comments and page 1 shows 10 of them, so paging that had ended is open again.
  EXPECT_TRUE(state().pager.hasMore());

  // A loaded page drops the reply target.
  state().setReplyTo(state().comments[3]);
  state().reloadComments();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !state().pager.loading(); }));
  EXPECT_FALSE(state().replyTo.has_value());
  EXPECT_EQ(page_->composerInput().get_placeholder_text(), "回复");
}

TEST_F(PostDetailTest, ADeleteRemovesTheCommentWhereverItNowIs) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  community_->putComments(5, Json(commentMaps(100, 5, 5)));
  // Keeps both deletes under way at the same time, so the list can change between a call and its
  // answer.
  community_->setDelay(standin::kCommunityCommentDeletePath, std::chrono::milliseconds(100));
  open(5);
  // Comment 103 is deleted while 100 goes first: 103 moved from index 3 to 2.
  state().deleteComment(103);
  state().deleteComment(100);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return state().comments.size() == 3u; }));
  std::vector<std::int64_t> ids;
  for (const auto& c : state().comments) ids.push_back(c.id());
  // Removal has to go by id: once 100 is gone the list is 101, 102, 103, 104, and the index 3 that
  // belonged to 103 at the time of the call would remove 104.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{101, 102, 104}));
  // A refused delete keeps the list and shows the message.
  community_->setCode(standin::kCommunityCommentDeletePath, 0, "无权删除");
  state().deleteComment(101);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "无权删除"; }));
  // The row leaves the list on the server's consent, so a refusal has nothing to put back.
  EXPECT_EQ(state().comments.size(), 3u);
}

TEST_F(PostDetailTest, BlockingTheAuthorKeepsThePageOpen) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  open(5);
  state().blockAuthor().detach();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toasts().empty(); }));
  EXPECT_EQ(lastToast(), "屏蔽成功");
  // The request names the author, not the post, and isAdd 1 marks it as adding to the list.
  EXPECT_EQ(bodiesOf(standin::kCommunityBlackListPath).at(0),
            (Json{{"isAdd", 1}, {"authorId", kOther}}));
  // Blocking leaves the cover on the post, unlike deleting and pinning, which both close it.
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::post);
}

}  // namespace
