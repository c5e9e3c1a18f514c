// The post page's widgets: the menu a real click opens, the action bar's guard against a
// second click, comment rows and their rights, paging on scroll, an HTML body's local
// picture, and pictures of Markdown and HTML posts in both themes.
#include <gtest/gtest.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>

#include "features/community/views/comment_row.h"
#include "features/community/views/post_card.h"
#include "tests/features/community/post_detail/post_detail_env.h"
#include "tests/support/loop.h"
#include "tests/ui/text/gtkmm_ready.h"
#include "ui/lists/lazy_list.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace {

using detailtest::commentMap;
using detailtest::commentMaps;
using detailtest::Json;
using detailtest::kBoardA;
using detailtest::kBoardB;
using detailtest::kMe;
using detailtest::kOther;
using detailtest::postMap;
using detailtest::PostDetailTest;

// Keeps the order of the buttons, so comparing the result checks the menu's order as well as its
// entries.
std::vector<std::string> labelsOf(const std::vector<Gtk::Button*>& buttons) {
  std::vector<std::string> out;
  for (Gtk::Button* b : buttons) out.push_back(b->get_label());
  return out;
}

TEST_F(PostDetailTest, TheMenuButtonOpensTheMenuOfTheViewer) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kMe, 1, "a")});
  community_->addPosts(kBoardB, {postMap(6, kBoardB, kOther, 1, "b")});
  // The viewer has rights on both boards for different reasons: as creator of board A and through
  // admin level 2 on board B.
  community_->setAdminLevel(kMe, kBoardB, 2);
  open(5);
  ASSERT_NE(page_->postCard(), nullptr);
  // Board A is the viewer's: the author's menu with the pin entry.
  EXPECT_EQ(labelsOf(page_->postCard()->openMenu()),
            (std::vector<std::string>{"复制原文", "编辑", "删除", "移动文章", "置顶文章"}));
  open(6);
  // Post 6 is by someone else, so there is no edit entry; level 2 adds delete, move and pin after
  // the report and block entries.
  EXPECT_EQ(labelsOf(page_->postCard()->openMenu()),
            (std::vector<std::string>{"复制原文", "举报", "屏蔽该作者", "删除", "移动文章",
                                      "置顶文章"}));
  // "编辑" hands the post to the edit page.
  open(5);
  // Index 1 is "编辑" in the author's menu checked above; at() throws if the menu is shorter than
  // that.
  auto buttons = page_->postCard()->openMenu();
  buttons.at(1)->clicked();
  EXPECT_EQ(container().get(app::homeCoverProvider)->get(), app::HomeCover::postEdit);
  // The arguments hold the post's content and type along with its id.
  const Json args = container().get(app::homeCoverArgsProvider)->get();
  EXPECT_EQ(args["id"], 5);
  EXPECT_EQ(args["content"], "a");
  EXPECT_EQ(args["contentType"], 1);
}

TEST_F(PostDetailTest, ADoubleClickOnTheLikeButtonSendsOneRequest) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  // The delay keeps the first request unanswered while the second click arrives, which is the
  // moment the guard is for.
  community_->setDelay(standin::kCommunityPostLikePath, std::chrono::milliseconds(100));
  open(5);
  auto& bar = page_->postCard()->actionBar();
  bar.likeButton().clicked();
  bar.likeButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return state().post.isLiked(); }));
  settle();
  EXPECT_EQ(asked(standin::kCommunityPostLikePath), 1u);
  // 4 likes plus one make 5; a second request would have toggled the like off again. The bar is
  // fetched anew so that the check does not depend on the old one having survived the update.
  EXPECT_EQ(page_->postCard()->actionBar().likeCount().get_text(), "5");
  EXPECT_TRUE(page_->postCard()->actionBar().likeCount().get_style_context()->has_class("on"));
}

TEST_F(PostDetailTest, CommentRowsShowRightsRepliesAndLikes) {
  community_->addPosts(kBoardB, {postMap(5, kBoardB, kOther, 1, "a")});
  // The three rows differ on purpose: one by another user, the viewer's own with two replies, and
  // a liked one in last place.
  Json comments = Json::array({commentMap(100, 5, kOther, 0), commentMap(101, 5, kMe, 2),
                               commentMap(102, 5, kOther, 0)});
  // Written as a string, the form commentMap() uses for this flag.
  comments[2]["isLiked"] = "1";
  community_->putComments(5, comments);
  open(5);
  auto* first = page_->commentRow(100);
  auto* mine = page_->commentRow(101);
  auto* last = page_->commentRow(102);
  ASSERT_TRUE(first && mine && last);
  // Neither the post's nor the comment's author, no admin: no menu, no right-click entries.
  EXPECT_EQ(first->menuButton(), nullptr);
  EXPECT_TRUE(first->region().items().empty());
  // The viewer's own comment gets the menu button, and its right-click menu holds the delete entry
  // alone.
  EXPECT_NE(mine->menuButton(), nullptr);
  ASSERT_EQ(mine->region().items().size(), 1u);
  EXPECT_EQ(mine->region().items()[0].title, "删除评论");
  // Without replies the link invites one; with replies it states their number, here 2.
  EXPECT_EQ(first->repliesLink().get_label(), "回复");
  EXPECT_EQ(mine->repliesLink().get_label(), "查看2条回复>");
  EXPECT_TRUE(last->likeCount().get_style_context()->has_class("on"));
  EXPECT_TRUE(first->hasDivider());
  EXPECT_FALSE(last->hasDivider());

  // "回复" makes the comment the reply target.
  first->repliesLink().clicked();
  EXPECT_EQ(page_->composerInput().get_placeholder_text(), "回复评论者100");

  // Deleting the last row gives the one before it the last place, without a divider.
  mine->region().onItemSelected(mine->region().items()[0]);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return state().comments.size() == 2u; }));
  settle();
  // The deleted row is 101, in the middle. Row 102 is looked up again because the list may have
  // rebuilt its rows, and being last it still has no divider.
  ASSERT_NE(page_->commentRow(102), nullptr);
  EXPECT_FALSE(page_->commentRow(102)->hasDivider());
}

TEST_F(PostDetailTest, CommentsPageOnScrollOverAThousand) {
  community_->addPosts(kBoardA, {postMap(5, kBoardA, kOther, 1, "a")});
  community_->addGeneratedComments(5, 1000);
  open(5);
  // settle() runs inside the condition because the list needs a layout pass as well as the
  // answers. The first page brings 10 comments.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    settle();
    return state().comments.size() >= 10u && !state().pager.loading();
  }));
  const std::size_t before = state().comments.size();
  auto adj = page_->scroller().get_vadjustment();
  // An adjustment's largest value is upper minus page size, so this scrolls to the very bottom,
  // where the next page is asked for.
  adj->set_value(adj->get_upper() - adj->get_page_size());
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    settle();
    return state().comments.size() > before && !state().pager.loading();
  }));
  // Widgets for the rows on screen only.
  int rows = 0;
  // Other children of the list and hidden rows are left out of the count, which must stay below
  // the number of loaded comments.
  for (Gtk::Widget* child : page_->list().get_children()) {
    if (dynamic_cast<community::CommentRow*>(child) && child->get_visible()) ++rows;
  }
  EXPECT_LT(rows, static_cast<int>(state().comments.size()));
}

TEST_F(PostDetailTest, AnHtmlBodysLocalPictureLoadsNothing) {
  community_->addPosts(kBoardA,
                       {postMap(5, kBoardA, kOther, 4,
                                "<p>正文</p><img src=\"file:///etc/hostname\"><img "
                                "src=\"/usr/share/pixmaps/debian-logo.png\">")});
  open(5);
  auto* html = dynamic_cast<ui::HtmlView*>(page_->postCard()->body());
  ASSERT_NE(html, nullptr);
  // The body is built after the page, so counting pictures before it is ready would find none for
  // the wrong reason.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return html->ready(); }));
  settle();
  int pictures = 0;
  testsupport::forEachWidget(*html, [&](Gtk::Widget& w) {
    if (dynamic_cast<Gtk::Image*>(&w)) ++pictures;
  });
  EXPECT_EQ(pictures, 0);
  // The text proves that the body was rendered, so the zero above means that the two pictures, one
  // a file URI and one a plain path, were left out.
  EXPECT_NE(uitest::findLabel(*html, "正文"), nullptr);
}

TEST_F(PostDetailTest, BodiesByContentType) {
  struct Case {
    int type;
    bool body;
    const char* label;
  };
  // Type 1 shows the content as it is and type 3 has no body at all. Types 0 and 5 show a notice
  // about an outdated version in place of the content.
  const Case cases[] = {{1, true, "纯文本 https://example.com"},
                        {3, false, nullptr},
                        {0, true, "版本过旧，不支持文章格式。"},
                        {5, true, "版本过旧，不支持文章格式。"}};
  std::int64_t id = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Each case gets a post of its own, with ids 41 to 44, so no case meets a post left by the one
    // before.
    community_->addPosts(kBoardA, {postMap(++id, kBoardA, kOther, c.type, "纯文本 https://example.com")});
    open(id);
    EXPECT_EQ(page_->postCard()->body() != nullptr, c.body);
    if (c.label) EXPECT_NE(uitest::findLabel(*page_->postCard(), c.label), nullptr);
  }
}

TEST_F(PostDetailTest, PicturesOfMarkdownAndHtmlPosts) {
  community_->addPosts(
      kBoardA,
      {postMap(5, kBoardA, kMe, 2,
               "## 常用快捷键\n\n| 操作 | 按键 |\n|---|---|\n| 发送 | Enter |\n\n- 列表一\n- **加粗**"),
       postMap(6, kBoardA, kOther, 4,
               "<h3>托盘图标</h3><p>在部分桌面上需要安装 <b>状态通知</b> 扩展。</p><ul><li>GNOME</li></ul>")});
  Json comments = Json::array({commentMap(100, 5, kOther, 2), commentMap(101, 5, kMe, 0)});
  community_->putComments(5, comments);
  community_->putComments(6, comments);
  // Post 5 alone is given a group, so the Markdown and HTML pictures also differ in that part of
  // the page.
  community_->putPostGroups(5, Json::array({{{"groupId", "200001"}, {"name", "产品讨论组"}}}));
  for (const auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is switched before open() builds the page, so that its widgets are created in
    // the theme being pictured.
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::dark ? "_dark" : "_light";
    for (std::int64_t id : {5, 6}) {
      open(id);
      // A post has one kind of body, so one of the two casts gives null and its wait is passed
      // over. The picture has to wait for a body that fills in later.
      if (auto* md = dynamic_cast<ui::MarkdownBody*>(page_->postCard()->body()))
        testsupport::runLoopUntil([&] { return md->ready(); });
      if (auto* html = dynamic_cast<ui::HtmlView*>(page_->postCard()->body()))
        testsupport::runLoopUntil([&] { return html->ready(); });
      settle();
      // Two posts in two themes give four pictures, from "community/post_markdown_light" to
      // "community/post_html_dark".
      uitest::writeSnapshot(*page_, std::string("community/post_") +
                                        (id == 5 ? "markdown" : "html") + suffix,
                            ui::palette().background);
    }
  }
  // The palette is shared by the process, so it is set back to light for the tests that follow.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
