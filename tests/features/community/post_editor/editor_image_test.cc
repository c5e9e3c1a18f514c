/*
 * Inserts images into a post's Markdown text and checks what reaches the text buffer, the image
 * store and the page state. The usual path is to open the editor with known text, press the insert
 * button, answer the file chooser and wait for the upload to end. Two tests call uploadPostImage
 * directly with a target they fill themselves, which lets them watch its calls to setUploading.
 * The button has to be pressed before a file is chosen, and results are read only after a wait,
 * because the upload finishes later.
 */
#include <gtkmm/button.h>
#include <gtkmm/textview.h>

#include "core/config/media_urls.h"
#include "features/community/post_editor_state.h"
#include "features/community/views/editor_image.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/post_editor_page.h"
#include "tests/features/community/post_editor/post_editor_env.h"

namespace editortest {
namespace {

using community::PostEditorPage;

class EditorImageTest : public EditorTest {
 protected:
  // The text is set before the cursor is placed, since the offset counts into the new text. It
  // counts characters, so 10 in the emoji case below falls just before the bar: two Chinese
  // characters, one emoji, five code points of the family emoji, then "ab".
  PostEditorPage& markdownEditor(const std::string& text, int cursorAt) {
    PostEditorPage& page = openEditor(kBoardA);
    clickButton(page.typeTabs().tab(community::kMarkdownLabel));
    auto buffer = page.contentField().buffer();
    buffer->set_text(text);
    buffer->place_cursor(buffer->get_iter_at_offset(cursorAt));
    settle();
    return page;
  }
  // A failing ASSERT_NE leaves only this helper; the calling test carries on.
  void startInsert(PostEditorPage& page) {
    ASSERT_NE(page.toolbar().insertButton(), nullptr);
    clickButton(*page.toolbar().insertButton());
  }
  // isUploadingImage is also false before an upload has begun, so the store's counts must show
  // that one went through. Those counts are totals, so this suits only the first upload on a fresh
  // or reset store.
  bool uploaded(PostEditorPage& page) {
    return waitFor([&] { return !page.state().isUploadingImage && store_->formUploads() +
                                                                        store_->completedUploads() >
                                                                    0; });
  }
  // Where the cursor is, in characters.
  int cursorOf(PostEditorPage& page) {
    return page.contentField().buffer()->property_cursor_position().get_value();
  }
};

// The reference goes where the cursor was when 插入图片 was pressed, in characters, even
// when the text before it holds multi-byte characters or text was deleted meanwhile.
TEST_F(EditorImageTest, InsertsAtTheCursorAndPutsTheCursorAfterIt) {
  struct Case {
    const char* name;
    const char* text;
    int cursor;            // in characters
    int deleteFrom;        // characters deleted while the chooser is open; -1 none
    int deleteTo;
    const char* before;    // the text around the reference afterwards
    const char* after;
  };
  const std::vector<Case> cases = {
      {"plain", "abcd", 2, -1, -1, "ab", "cd"},
      {"Chinese and emoji before", "中文😀👨‍👩‍👧ab|cd", 10, -1, -1, "中文😀👨‍👩‍👧ab", "|cd"},
      {"text before deleted meanwhile", "0123456789abcd", 12, 0, 10, "ab", "cd"},
      {"text at the spot deleted meanwhile", "abcdefgh", 6, 2, 8, "ab", ""},
  };
  const std::string image = writeFile("picture.png", 4096);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a fresh store, uploaded() could be satisfied by the previous case, and the
    // single-object check below would fail.
    store_->reset();
    PostEditorPage& page = markdownEditor(c.text, c.cursor);
    startInsert(page);
    // The deletion falls between the button press and the choice of a file, so the remembered
    // place has to move with the text. Deleting 0 to 10 takes a cursor at 12 to 2; deleting 2 to 8
    // around a cursor at 6 also leaves it at 2.
    if (c.deleteFrom >= 0) {
      auto buffer = page.contentField().buffer();
      buffer->erase(buffer->get_iter_at_offset(c.deleteFrom), buffer->get_iter_at_offset(c.deleteTo));
    }
    choose(image);
    ASSERT_TRUE(uploaded(page));
    ASSERT_EQ(store_->objects().size(), 1u);
    // The key is not known beforehand, so it is read from the one stored object.
    const std::string reference = "![](" + core::imageUrlForKey(store_->objects().begin()->first) + ")";
    const std::string expected = std::string(c.before) + reference + c.after;
    EXPECT_EQ(page.contentField().buffer()->get_text(), expected);
    EXPECT_EQ(page.state().content, expected);
    // Buffer offsets count characters while std::string counts bytes, hence g_utf8_strlen. In the
    // plain case the result is 2 plus the length of the reference.
    const int end = static_cast<int>(g_utf8_strlen((std::string(c.before) + reference).c_str(), -1));
    EXPECT_EQ(cursorOf(page), end);
    EXPECT_EQ(page.cursor().insertOffset(), end);
    EXPECT_EQ(page.toolbar().insertButton()->get_sensitive(), true);
  }
}

TEST_F(EditorImageTest, WithNoKnownCursorTheReferenceGoesAtTheEnd) {
  PostEditorPage& page = openEditor(kBoardA);
  clickButton(page.typeTabs().tab(community::kMarkdownLabel));
  page.cursor().setText("已有内容");
  settle();
  // Precondition of this test: text set through cursor() leaves the offset at -1, meaning no place
  // is known.
  ASSERT_EQ(page.cursor().insertOffset(), -1);
  startInsert(page);
  choose(writeFile("end.png", 100));
  ASSERT_TRUE(uploaded(page));
  const std::string text = page.contentField().buffer()->get_text();
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // check.
  EXPECT_EQ(text.rfind("已有内容![](", 0), 0u) << text;
  EXPECT_EQ(text.back(), ')');
}

TEST_F(EditorImageTest, SizeGateAndFailures) {
  PostEditorPage& page = markdownEditor("abcd", 2);
  // One byte over the limit: refused before any upload.
  startInsert(page);
  choose(writeFile("big.png", community::kEditorImageMaxBytes + 1));
  ASSERT_TRUE(waitFor([&] { return toasted("图片不能超过10MB，请重新选择。"); }));
  EXPECT_EQ(asked("v1/misc/qiniu-token"), 0u);
  EXPECT_EQ(page.contentField().buffer()->get_text(), "abcd");

  // A file removed after it was picked gives the empty key: the toast, nothing uploaded.
  community::EditorImageTarget target;
  target.buffer = page.contentField().buffer();
  target.cursor = &page.cursor();
  target.alive = std::make_shared<bool>(true);
  int uploadingSet = 0;
  // Counts calls whatever their argument, so the zero expected below rules out even a brief switch
  // to uploading.
  target.setUploading = [&](bool) { ++uploadingSet; };
  auto mark = target.buffer->create_mark(target.buffer->get_iter_at_offset(1));
  auto gone = community::uploadPostImage(target, mark, dir_.file("removed.png"), 10);
  std::move(gone).detach();
  ASSERT_TRUE(waitFor([&] { return toasted("图片上传失败"); }));
  EXPECT_EQ(uploadingSet, 0);
  EXPECT_EQ(store_->formUploads() + store_->initiatedUploads(), 0);

  // A refused upload clears the uploading state and shows nothing.
  store_->refusePuts(true);
  // Earlier toasts stay in the list, so silence is checked by an unchanged count.
  const std::size_t toastsBefore = toasts_->toastTexts().size();
  startInsert(page);
  choose(writeFile("refused.png", 64));
  // The token request proves the upload got under way; the flag alone is also false before it
  // starts.
  ASSERT_TRUE(waitFor([&] { return asked("v1/misc/qiniu-token") > 0 && !page.state().isUploadingImage; }));
  settle();
  EXPECT_EQ(page.contentField().buffer()->get_text(), "abcd");
  EXPECT_EQ(toasts_->toastTexts().size(), toastsBefore);
  EXPECT_TRUE(page.toolbar().insertButton()->get_sensitive());
  store_->refusePuts(false);

  // Exactly the limit passes.
  startInsert(page);
  choose(writeFile("limit.png", community::kEditorImageMaxBytes));
  // The refused upload already asked for a token, so this one is recognised by the count passing
  // 1.
  ASSERT_TRUE(waitFor([&] { return asked("v1/misc/qiniu-token") > 1 && !page.state().isUploadingImage; }));
  EXPECT_NE(page.contentField().buffer()->get_text().find("![]("), std::string::npos);
  // Only the file at the limit is stored; the oversized, removed and refused ones left no object.
  EXPECT_EQ(store_->objects().size(), 1u);
}

TEST_F(EditorImageTest, UploadingShowsItselfAndRefusesASecondPick) {
  PostEditorPage& page = markdownEditor("", 0);
  community::EditorImageTarget target;
  target.buffer = page.contentField().buffer();
  target.cursor = &page.cursor();
  target.alive = std::make_shared<bool>(true);
  std::vector<bool> states;
  // Read while the upload runs: a fast upload may end before a wait would look.
  bool insertSensitiveWhileUploading = true;
  bool busyLabelWhileUploading = false;
  // Passes the state on to the real toolbar and reads the button and label inside the same call.
  // The lambda holds references to this test's locals.
  target.setUploading = [&](bool on) {
    states.push_back(on);
    page.toolbar().setUploading(on);
    if (on) {
      insertSensitiveWhileUploading = page.toolbar().insertButton()->get_sensitive();
      busyLabelWhileUploading = uitest::findLabel(page.toolbar(), "上传中…") != nullptr;
    }
  };
  auto mark = target.buffer->create_mark(target.buffer->begin());
  auto upload = community::uploadPostImage(target, mark, writeFile("a.png", 32), 32);
  std::move(upload).detach();
  // Two calls mean the upload has switched the state on and off again, so the recorded values are
  // complete.
  ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
  EXPECT_FALSE(insertSensitiveWhileUploading);
  EXPECT_TRUE(busyLabelWhileUploading);
  EXPECT_EQ(states, (std::vector<bool>{true, false}));
  EXPECT_NE(uitest::findLabel(page.toolbar(), "插入图片"), nullptr);
}

}  // namespace
}  // namespace editortest
