/*
 * Takes pictures of the post editor and its preview in both palettes, and checks at which width
 * the tips panel appears. The snapshot test runs once per palette: it fills the Markdown editor,
 * waits for the tips, draws the page, then opens the preview and draws the window. The layout test
 * squeezes the page with a spacer and then hides it.
 */
#include <gtkmm/box.h>
#include <gtkmm/window.h>

#include "features/community/post_editor_state.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/post_editor_page.h"
#include "tests/features/community/post_editor/post_editor_env.h"
#include "ui/theme/palette.h"

namespace editortest {
namespace {

constexpr char kSnapshotMarkdown[] =
    "## 第一次用 35mm 定焦\n\n"
    "周末去了湖边，光线**很柔和**。\n\n"
    "- 光圈 f/2.0\n- 快门 1/500\n\n"
    "> 慢慢拍，少即是多。\n\n"
    "```\nISO 100\n```\n";

class EditorSnapshotTest : public EditorTest,
                           public ::testing::WithParamInterface<ui::ChatThemeMode> {
 protected:
  // The palette outlives the test, so light is put back for whichever test runs next.
  void TearDown() override {
    uitest::usePalette(ui::ChatThemeMode::light);
    EditorTest::TearDown();
  }
  std::string suffix() const {
    return GetParam() == ui::ChatThemeMode::dark ? "_dark" : "_light";
  }
};

TEST_P(EditorSnapshotTest, MarkdownEditorWithTipsAndItsPreview) {
  // Chosen before the page is opened, so that the widgets are built under the palette being
  // pictured.
  uitest::usePalette(GetParam());
  community::PostEditorPage& page = openEditor(kBoardA, 0, 1);
  clickButton(page.typeTabs().tab(community::kMarkdownLabel));
  page.titleField().set_text("湖边的一个下午");
  page.contentField().buffer()->set_text(kSnapshotMarkdown);
  ASSERT_TRUE(waitFor([&] { return page.layout().tipsShown(); }));
  const ui::Argb background = ui::palette().background;
  uitest::writeSnapshot(page, "post_editor_markdown" + suffix(), background);

  page.preview();
  settle();
  ASSERT_NE(topDialog(), nullptr);
  // The preview opens as a dialog, so the window's whole content is drawn instead of the page
  // alone.
  Gtk::Widget* whole = window_->window().get_child();
  ASSERT_NE(whole, nullptr);
  uitest::writeSnapshot(*whole, "post_editor_preview" + suffix(), background);
}

INSTANTIATE_TEST_SUITE_P(Palettes, EditorSnapshotTest,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

class EditorLayoutTest : public EditorTest {};

// The tips panel stands beside the editor from 1100 pixels on.
TEST_F(EditorLayoutTest, TipsOnlyInAWideEnoughArea) {
  container().get(app::homeCoverArgsProvider)->set(Json{{"baId", kBoardA}, {"draftId", 0}});
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  auto* spacer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  // The spacer takes 181 of 1280 pixels, which leaves the page 1099, one short of the tips' width.
  spacer->set_size_request(1280 - 1099, -1);
  auto* page = Gtk::make_managed<community::PostEditorPage>(container());
  holder->pack_start(*spacer, false, false);
  holder->pack_start(*page, true, true);
  showInWindow(*holder);
  // The width is awaited first, so that hidden tips are a result of the layout and not of a page
  // that has no size yet.
  EXPECT_TRUE(waitFor([&] { return page->get_allocated_width() == 1099; }));
  EXPECT_TRUE(waitFor([&] { return !page->layout().tipsShown(); }));
  // A hidden widget takes no room in a Gtk::Box, so the page grows past 1100.
  spacer->hide();
  EXPECT_TRUE(waitFor([&] { return page->layout().tipsShown(); }));
}

}  // namespace
}  // namespace editortest
