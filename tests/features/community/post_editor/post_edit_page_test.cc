#include <gtkmm/button.h>

#include <algorithm>

#include "app/home/home_registry.h"
#include "core/bus/bus_records.h"
#include "features/community/install.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/post_edit_page.h"
#include "features/community/views/post_editor_page.h"
#include "tests/features/community/post_editor/post_editor_env.h"

namespace editortest {
namespace {

using community::PostEditPage;

constexpr std::int64_t kMyPost = 4401;

class PostEditPageTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A skip in the base set-up returns from that function alone, so control comes back here with
    // `community_` still null.
    if (IsSkipped()) return;
    community_->addPosts(kBoardA, {Json{{"id", kMyPost},
                                        {"baId", kBoardA},
                                        {"title", "旧标题"},
                                        {"content", "旧内容"},
                                        {"contentType", 2},
                                        {"senderId", kMe}}});
  }
  // The id ties these arguments to the seeded post. The type and text are free, and the page shows
  // them even where they differ from the stored ones.
  PostEditPage& open(int contentType, const std::string& content = "旧内容") {
    return openEditPage(
        {{"id", kMyPost}, {"title", "旧标题"}, {"content", content}, {"contentType", contentType}});
  }
};

TEST_F(PostEditPageTest, OpensByTheStoredType) {
  {
    PostEditPage& page = open(2, "## 标题\n正文");
    EXPECT_EQ(page.state().contentTypeLabel, community::kMarkdownLabel);
    ASSERT_NE(page.toolbar().insertButton(), nullptr);
    EXPECT_EQ(page.contentField().buffer()->get_text(), "## 标题\n正文");
    EXPECT_EQ(page.titleField().get_text(), "旧标题");
    EXPECT_DOUBLE_EQ(page.typeTabs().underline(community::kMarkdownLabel), 1.0);
  }
  {
    PostEditPage& page = open(1, "纯文字");
    EXPECT_EQ(page.toolbar().insertButton(), nullptr);
    EXPECT_EQ(page.contentField().buffer()->get_text(), "纯文字");
  }
  {
    // Type 4 isn't editable here: the page warns, falls back to plain text and leaves the field
    // empty, so the HTML source can't be saved back as text.
    PostEditPage& page = open(4, "<p>html</p>");
    EXPECT_TRUE(toasted("版本过低，请升级软件"));
    EXPECT_EQ(page.state().contentTypeLabel, community::kPlainTextLabel);
    EXPECT_EQ(page.contentField().buffer()->get_text(), "");
  }
}

TEST_F(PostEditPageTest, RichTextPostShowsAnEmptyAreaAndNeedsNewContent) {
  PostEditPage& page = open(3, R"([{"insert":"富文本内容\n"}])");
  EXPECT_EQ(page.state().contentTypeLabel, community::kRichTextLabel);
  EXPECT_TRUE(page.richTextArea().get_visible());
  EXPECT_FALSE(page.contentField().get_visible());
  EXPECT_DOUBLE_EQ(page.typeTabs().underline(community::kMarkdownLabel), 0.0);
  EXPECT_DOUBLE_EQ(page.typeTabs().underline(community::kPlainTextLabel), 0.0);
  EXPECT_EQ(page.toolbar().wordCountLabel().get_text(), "0 字");
  // The rich text passed in doesn't count as content, so the check stops the save before a request
  // goes out.
  clickButton(page.saveButton());
  EXPECT_TRUE(toasted("输入内容"));
  EXPECT_EQ(asked(standin::kPostEditPath), 0u);

  // Choosing a type shows an empty field; saving then replaces content and type.
  clickButton(page.typeTabs().tab(community::kPlainTextLabel));
  EXPECT_TRUE(page.contentField().get_visible());
  EXPECT_FALSE(page.richTextArea().get_visible());
  page.contentField().buffer()->set_text("改成纯文本");
  clickButton(page.saveButton());
  ASSERT_TRUE(waitFor([&] { return coverNow() == app::HomeCover::post; }));
  EXPECT_EQ(community_->post(kMyPost)["contentType"], 1);
  EXPECT_EQ(community_->post(kMyPost)["content"], "改成纯文本");
}

TEST_F(PostEditPageTest, SaveSendsThePostAndOpensItAgain) {
  PostEditPage& page = open(2);
  page.titleField().set_text("");
  clickButton(page.saveButton());
  EXPECT_TRUE(toasted("输入标题"));
  page.titleField().set_text("新标题");
  page.contentField().buffer()->set_text("新内容");
  // Switching the type after typing must keep the text: the body checked below carries "新内容"
  // together with type 1.
  clickButton(page.typeTabs().tab(community::kPlainTextLabel));
  // Code 0 is a refusal whose message becomes the toast. The cover must stay, so that the same
  // page can try again.
  editor_->setCode(standin::kPostEditPath, 0, "文章已锁定");
  clickButton(page.saveButton());
  ASSERT_TRUE(waitFor([&] { return toasted("文章已锁定"); }));
  EXPECT_EQ(coverNow(), app::HomeCover::postEdit);

  editor_->setCode(standin::kPostEditPath, 1, "");
  // Cleared after the refused attempt, so the count of one below belongs to the accepted save.
  events_->clear();
  clickButton(page.saveButton());
  ASSERT_TRUE(waitFor([&] { return coverNow() == app::HomeCover::post; }));
  // The whole object is compared: the title, content and type of the edit arguments must be gone,
  // leaving the id under its other key, `postId`.
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), Json({{"postId", kMyPost}}));
  EXPECT_TRUE(toasted("编辑成功"));
  const auto sent = bodiesOf(standin::kPostEditPath).back();
  EXPECT_EQ(sent["postId"], kMyPost);
  EXPECT_EQ(sent["title"], "新标题");
  EXPECT_EQ(sent["content"], "新内容");
  EXPECT_EQ(sent["contentType"], 1);
  settle();
  const std::vector<std::string> seen = events();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), core::kEventPostEdit), 1);
  EXPECT_EQ(community_->post(kMyPost)["title"], "新标题");
}

TEST_F(PostEditPageTest, CloseDiscardsWithoutAsking) {
  PostEditPage& page = open(1);
  page.titleField().set_text("改了但不要");
  container().get(app::selectTabProvider)->set(app::SelectTab::alley);
  events_->clear();
  click(page, "关闭");
  EXPECT_EQ(coverNow(), app::HomeCover::none);
  EXPECT_EQ(container().get(app::homeCoverArgsProvider)->get(), Json::object());
  EXPECT_EQ(topDialog(), nullptr);
  // Pending loop work runs first, otherwise an event or request still queued would escape the
  // checks for none.
  settle();
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(asked(standin::kPostEditPath), 0u);
  EXPECT_EQ(community_->post(kMyPost)["title"], "旧标题");
}

// The community's install puts both pages behind their covers.
TEST_F(PostEditPageTest, InstallRegistersBothCovers) {
  community::install();
  const auto* create = app::registeredCoverPage(app::HomeCover::postCreate);
  const auto* edit = app::registeredCoverPage(app::HomeCover::postEdit);
  ASSERT_NE(create, nullptr);
  ASSERT_NE(edit, nullptr);
  auto editor = create->build(container());
  EXPECT_NE(dynamic_cast<community::PostEditorPage*>(editor.get()), nullptr);
  auto editPage = edit->build(container());
  EXPECT_NE(dynamic_cast<community::PostEditPage*>(editPage.get()), nullptr);
}

}  // namespace
}  // namespace editortest
