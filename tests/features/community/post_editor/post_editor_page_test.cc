/*
 * Exercises the page that writes new posts and drafts: closing with and without the prompt,
 * publishing, saving from the bar, switching types and the preview. A test opens the page on a
 * board or on a stored draft, changes its fields, triggers an action and waits for the cover, pane
 * or toast that marks the end of it. It then counts the requests the service received and the
 * events on the bus. Delays, refusals and failures set on the service hold a request open or make
 * it go wrong, which is how the busy flags and the retry paths are reached.
 */
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <functional>

#include "app/neighbours/community_view.h"
#include "core/bus/bus_records.h"
#include "features/community/board_info.h"
#include "features/community/board_open.h"
#include "features/community/views/editor_parts.h"
#include "features/community/views/post_editor_page.h"
#include "ui/dialogs/dialog_host.h"
#include "tests/features/community/post_editor/post_editor_env.h"

namespace editortest {
namespace {

using community::PostEditorPage;

constexpr int kElsewhere = 9;  // a pane value no leave step writes

std::size_t countOf(const std::vector<std::string>& all, const char* text) {
  return static_cast<std::size_t>(std::count(all.begin(), all.end(), std::string(text)));
}

class PostEditorPageTest : public EditorTest {
 public:
  void putDraft(std::int64_t id, std::int64_t boardId, const std::string& title,
                const std::string& content, int type = 1) {
    editor_->putDraft(kMe, {{"id", id},
                            {"baId", boardId},
                            {"title", title},
                            {"content", content},
                            {"contentType", type}});
  }
  // Opens a draft and waits until its texts are in the fields.
  PostEditorPage& openDraft(std::int64_t id) {
    PostEditorPage& page = openEditor(0, id);
    // The expected title comes from the service's own record. A draft with an empty title would
    // satisfy the wait before anything had loaded, so the drafts used here have one.
    const std::string title = editor_->draft(kMe, id).value("title", "");
    EXPECT_TRUE(waitFor([&] { return page.titleField().get_text() == title; }));
    return page;
  }
  void typeContent(PostEditorPage& page, const std::string& text) {
    // Replaces the whole text instead of adding to it, and an empty string therefore clears the
    // field.
    page.contentField().buffer()->set_text(text);
    settle();
  }
  std::int64_t currentBoard() {
    return container().get(community::currentBoardProvider)->state().id;
  }
};

// 关闭 in every state the editor can be in: whether it asks, what the answer sends, where
// the pane goes.
TEST_F(PostEditorPageTest, CloseCases) {
  struct Case {
    const char* name;
    std::int64_t draftId;  // opened on this draft; 0: a new post in board A
    // Runs after the page is open and before the counters are cleared, so its own requests and
    // events don't count. Null means the page is closed as it was opened.
    std::function<void(PostEditorPageTest&, PostEditorPage&)> before;
    const char* answer;  // the prompt's button; null: no prompt expected
    // Requests sent by the close itself. A save from the bar in `before` isn't among them.
    std::size_t draftSaves;
    std::size_t cancels;
    int view;
    // Differs by the way out: two for a discarded new post, one for a discarded draft or an
    // untouched new post, none when the text was saved or the draft was emptied.
    std::size_t deleteEvents;
  };
  auto saveFromBar = [](PostEditorPageTest& t, PostEditorPage& page) {
    page.titleField().set_text("草稿标题");
    t.clickButton(page.draftButton());
    // Waits for the answer, because the page counts as saved from then on and the close would
    // otherwise meet a running request.
    EXPECT_TRUE(t.waitFor([&] { return page.state().draftSaved; }));
  };
  // The prompt depends on more than changes: an opened draft asks even when unchanged, while a
  // post just saved from the bar doesn't. Drafts and posts saved from the bar lead to the user's
  // posts, the other new posts to the board.
  const std::vector<Case> cases = {
      {"nothing typed", 0, nullptr, nullptr, 0, 0, app::kCommunityBoardPage, 1},
      {"saved from the bar, unchanged", 0, saveFromBar, nullptr, 0, 0,
       community::kCommunityMyPosts, 0},
      {"saved from the bar, then changed", 0,
       [&](PostEditorPageTest& t, PostEditorPage& page) {
         // Two saves happen in this case, one from the bar and one from the prompt, yet the
         // expected number is 1 because the first is cleared away before the close.
         saveFromBar(t, page);
         t.typeContent(page, "又写了一段");
       },
       "保存", 1, 0, community::kCommunityMyPosts, 0},
      {"draft left unchanged, 保存", 7101, nullptr, "保存", 0, 0, community::kCommunityMyPosts, 0},
      {"draft left unchanged, 不保存", 7102, nullptr, "不保存", 0, 1,
       community::kCommunityMyPosts, 1},
      {"draft emptied, 保存", 7103,
       [](PostEditorPageTest& t, PostEditorPage& page) {
         // With both fields empty there is nothing to keep, so 保存 cancels the stored draft instead
         // of saving it: 0 saves and 1 cancel.
         page.titleField().set_text("");
         t.typeContent(page, "");
       },
       "保存", 0, 1, community::kCommunityMyPosts, 0},
      {"new post written, 保存", 0,
       [](PostEditorPageTest& t, PostEditorPage& page) {
         page.titleField().set_text("新文章");
         t.typeContent(page, "正文");
       },
       "保存", 1, 0, app::kCommunityBoardPage, 0},
      {"new post written, 不保存", 0,
       [](PostEditorPageTest&, PostEditorPage& page) { page.titleField().set_text("新文章"); },
       "不保存", 0, 1, app::kCommunityBoardPage, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drafts belong to board B and new posts to board A. Every draft case has its own id, so what
    // one case does to its draft can't affect the next.
    if (c.draftId != 0) putDraft(c.draftId, kBoardB, "旧草稿", "旧内容");
    PostEditorPage& page = c.draftId != 0 ? openDraft(c.draftId) : openEditor(kBoardA);
    if (c.before) c.before(*this, page);
    // From here on the requests and events belong to the close. Clearing any earlier would let in
    // the draft's loading or the steps of `before`.
    service_->clearRequests();
    // Without this the pane could still hold the expected value from the previous case, and the
    // wait below would pass before the page had left.
    container().get(app::communityViewProvider)->set(kElsewhere);
    events_->clear();
    page.requestCloseEditor();
    settle();
    Gtk::Widget* prompt = topDialog();
    ASSERT_EQ(prompt != nullptr, c.answer != nullptr);
    if (prompt) {
      EXPECT_NE(uitest::findLabel(*prompt, "当前有未保存的草稿，是否保存？"), nullptr);
      click(*prompt, c.answer);
    }
    ASSERT_TRUE(waitFor([&] { return coverNow() == app::HomeCover::none && viewNow() == c.view; }));
    EXPECT_EQ(topDialog(), nullptr);
    EXPECT_EQ(asked(standin::kPostCreateDraftPath), c.draftSaves);
    EXPECT_EQ(asked(standin::kPostCancelDraftPath), c.cancels);
    if (c.view == app::kCommunityBoardPage)
      EXPECT_TRUE(waitFor([&] { return currentBoard() == kBoardA; }));
    // Events may follow the change of cover and pane, so the loop runs once more before they are
    // counted.
    settle();
    EXPECT_EQ(countOf(events(), core::kEventPostDelete), c.deleteEvents);
  }
}

TEST_F(PostEditorPageTest, PromptSaveSendsTheDraftOnceAndThenLeaves) {
  PostEditorPage& page = openEditor(kBoardA);
  page.titleField().set_text("只存一次");
  // Keeps the first save unanswered while the further clicks arrive.
  editor_->setDelay(standin::kPostCreateDraftPath, std::chrono::milliseconds(400));
  page.requestCloseEditor();
  settle();
  Gtk::Widget* prompt = topDialog();
  ASSERT_NE(prompt, nullptr);
  auto* save = dynamic_cast<Gtk::Button*>(uitest::findButton(*prompt, "保存"));
  ASSERT_NE(save, nullptr);
  // `clicked()` emits the signal at once and nothing runs the loop in between, so the second click
  // reaches the handler with the first request still open.
  save->clicked();
  save->clicked();
  auto* discard = dynamic_cast<Gtk::Button*>(uitest::findButton(*prompt, "不保存"));
  discard->clicked();  // ignored while the save runs
  ASSERT_TRUE(waitFor([&] { return coverNow() == app::HomeCover::none; }));
  EXPECT_EQ(asked(standin::kPostCreateDraftPath), 1u);
  EXPECT_EQ(asked(standin::kPostCancelDraftPath), 0u);
  EXPECT_EQ(editor_->draftCount(kMe), 1u);
  EXPECT_TRUE(toasted("保存成功,请在我的文章中查看"));
}

TEST_F(PostEditorPageTest, RefusedOrUnansweredPromptSaveKeepsThePromptOpen) {
  PostEditorPage& page = openEditor(kBoardA);
  page.titleField().set_text("标题");
  editor_->setCode(standin::kPostCreateDraftPath, 0, "草稿太多了");
  page.requestCloseEditor();
  settle();
  ASSERT_NE(topDialog(), nullptr);
  click(*topDialog(), "保存");
  ASSERT_TRUE(waitFor([&] { return toasted("草稿太多了"); }));
  EXPECT_NE(topDialog(), nullptr);
  EXPECT_EQ(coverNow(), app::HomeCover::postCreate);

  editor_->setCode(standin::kPostCreateDraftPath, 1, "");
  editor_->setFailing(standin::kPostCreateDraftPath, true);
  click(*topDialog(), "保存");
  // This failure is awaited by request count, not by a toast. The count includes the refused save
  // above, hence 2.
  ASSERT_TRUE(waitFor([&] { return asked(standin::kPostCreateDraftPath) == 2; }));
  settle();
  EXPECT_NE(topDialog(), nullptr);
  EXPECT_EQ(coverNow(), app::HomeCover::postCreate);
  // The prompt answers again once a request is over.
  editor_->setFailing(standin::kPostCreateDraftPath, false);
  click(*topDialog(), "保存");
  EXPECT_TRUE(waitFor([&] { return coverNow() == app::HomeCover::none; }));
}

// A draft opened from the list has board 0: the post goes to the draft's board, the pane
// shows the user's posts, and the post event then brings the shown board back.
TEST_F(PostEditorPageTest, PublishedDraftGoesToItsBoardThenMyPostsThenTheShownBoard) {
  // The detached task runs on by itself, and the wait that follows stands in for awaiting it.
  // Board A must be the shown board before the draft of board B is published.
  auto opening = community::openBoard(container(), kBoardA);
  std::move(opening).detach();
  ASSERT_TRUE(waitFor([&] { return currentBoard() == kBoardA; }));
  community::CommunityHomeController home(container());
  std::vector<int> views;
  // The pane passes through the user's posts on its way back to the board. Reading it at the end
  // would show the last value alone, so the changes are recorded as they happen.
  auto watch = container().get(app::communityViewProvider)->listen([&](const int& v) {
    views.push_back(v);
  });
  putDraft(7201, kBoardB, "草稿发布", "草稿正文", 2);
  PostEditorPage& page = openDraft(7201);
  EXPECT_EQ(page.state().contentTypeLabel, community::kMarkdownLabel);
  clickButton(page.publishButton());
  ASSERT_TRUE(waitFor([&] { return !views.empty() && views.back() == app::kCommunityBoardPage; }));
  const auto sent = bodiesOf(standin::kPostCreatePath);
  ASSERT_EQ(sent.size(), 1u);
  // The page was opened with board 0, so B can only have come from the draft.
  EXPECT_EQ(sent[0]["baId"], kBoardB);
  EXPECT_EQ(sent[0]["draftId"], 7201);
  EXPECT_EQ(sent[0]["contentType"], 2);
  ASSERT_GE(views.size(), 2u);
  EXPECT_EQ(views[views.size() - 2], community::kCommunityMyPosts);
  EXPECT_EQ(coverNow(), app::HomeCover::none);
  EXPECT_EQ(currentBoard(), kBoardA);
  EXPECT_TRUE(toasted("发布成功"));
  EXPECT_EQ(editor_->draftCount(kMe), 0u);
}

TEST_F(PostEditorPageTest, NewPostReturnsToItsBoardWithThePostOnTop) {
  PostEditorPage& page = openEditor(kBoardB);
  page.titleField().set_text("新帖");
  typeContent(page, "  ");  // white space alone is content
  clickButton(page.publishButton());
  ASSERT_TRUE(waitFor([&] { return currentBoard() == kBoardB; }));
  EXPECT_EQ(viewNow(), app::kCommunityBoardPage);
  EXPECT_EQ(container().get(app::selectTabProvider)->get(), app::SelectTab::alley);
  const auto sent = bodiesOf(standin::kPostCreatePath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["baId"], kBoardB);
  // 0 marks a post that doesn't come from a draft.
  EXPECT_EQ(sent[0]["draftId"], 0);
  EXPECT_EQ(sent[0]["content"], "  ");
  EXPECT_EQ(sent[0]["contentType"], 1);
}

TEST_F(PostEditorPageTest, ValidationAndBusyFlags) {
  PostEditorPage& page = openEditor(kBoardA);
  // Both fields are empty, but the title is checked first and it alone is reported. The content
  // message appears once the title is filled in.
  clickButton(page.publishButton());
  EXPECT_TRUE(toasted("请输入标题"));
  page.titleField().set_text("标题");
  clickButton(page.publishButton());
  EXPECT_TRUE(toasted("请输入内容"));
  EXPECT_EQ(asked(standin::kPostCreatePath), 0u);

  // While publishing, both actions do nothing and only 发布 says so.
  typeContent(page, "正文");
  editor_->setDelay(standin::kPostCreatePath, std::chrono::milliseconds(500));
  // A refusal keeps the page open, which the second half of the test depends on.
  editor_->setCode(standin::kPostCreatePath, 0, "今日发帖已达上限");
  clickButton(page.publishButton());
  EXPECT_EQ(page.publishButton().get_label(), "发布中...");
  EXPECT_EQ(page.draftButton().get_label(), "保存草稿");
  clickButton(page.publishButton());
  clickButton(page.draftButton());
  ASSERT_TRUE(waitFor([&] { return toasted("今日发帖已达上限"); }));
  EXPECT_EQ(asked(standin::kPostCreatePath), 1u);
  EXPECT_EQ(asked(standin::kPostCreateDraftPath), 0u);
  EXPECT_EQ(page.publishButton().get_label(), "发布");
  EXPECT_EQ(coverNow(), app::HomeCover::postCreate);

  // The same the other way round, and a failed request says so and clears its flag.
  editor_->setDelay(standin::kPostCreateDraftPath, std::chrono::milliseconds(500));
  editor_->setFailing(standin::kPostCreateDraftPath, true);
  clickButton(page.draftButton());
  EXPECT_EQ(page.draftButton().get_label(), "保存中...");
  clickButton(page.publishButton());
  ASSERT_TRUE(waitFor([&] { return toasted("保存草稿失败，请重试"); }));
  // Still the one publish request from before: the click made during the draft save was dropped,
  // not queued.
  EXPECT_EQ(asked(standin::kPostCreatePath), 1u);
  EXPECT_EQ(page.draftButton().get_label(), "保存草稿");
  EXPECT_FALSE(page.state().draftSaved);

  // A second app-bar save updates the draft the first one made.
  editor_->setFailing(standin::kPostCreateDraftPath, false);
  editor_->setDelay(standin::kPostCreateDraftPath, std::chrono::milliseconds(0));
  clickButton(page.draftButton());
  ASSERT_TRUE(waitFor([&] { return page.state().draftSaved; }));
  // The id the service gave to the first successful save; the next body must carry it, or a second
  // draft would be created.
  const std::int64_t draft = page.state().draftId;
  clickButton(page.draftButton());
  // Three requests: the failed one, the first successful one and the update.
  ASSERT_TRUE(waitFor([&] { return asked(standin::kPostCreateDraftPath) == 3; }));
  EXPECT_EQ(bodiesOf(standin::kPostCreateDraftPath).back()["draftId"], draft);
  EXPECT_EQ(editor_->draftCount(kMe), 1u);
}

TEST_F(PostEditorPageTest, CostNoteOnlyForABoardThatCharges) {
  // The note appears for `needCoin` 1 alone; 2 is treated like 0. The returned page is used within
  // its statement, as the next call puts another page in the window.
  EXPECT_NE(openEditor(kBoardA, 0, 1).costNote(), nullptr);
  EXPECT_EQ(openEditor(kBoardA, 0, 0).costNote(), nullptr);
  EXPECT_EQ(openEditor(kBoardA, 0, 2).costNote(), nullptr);
}

TEST_F(PostEditorPageTest, TypeSwitchKeepsTheTextAndShowsInsertOnlyForMarkdown) {
  PostEditorPage& page = openEditor(kBoardA);
  page.titleField().set_text("标题");
  typeContent(page, "# 内容");
  EXPECT_EQ(page.toolbar().insertButton(), nullptr);
  EXPECT_EQ(page.contentField().hint().get_text(), "从这里开始写下你的想法…");
  clickButton(page.typeTabs().tab(community::kMarkdownLabel));
  ASSERT_NE(page.toolbar().insertButton(), nullptr);
  EXPECT_TRUE(page.toolbar().insertButton()->get_visible());
  EXPECT_EQ(page.contentField().hint().get_text(), "开始写作，支持 Markdown 格式…");
  EXPECT_DOUBLE_EQ(page.typeTabs().underline(community::kMarkdownLabel), 1.0);
  EXPECT_DOUBLE_EQ(page.typeTabs().underline(community::kPlainTextLabel), 0.0);
  clickButton(page.typeTabs().tab(community::kPlainTextLabel));
  EXPECT_EQ(page.toolbar().insertButton(), nullptr);
  EXPECT_EQ(page.state().title, "标题");
  EXPECT_EQ(page.contentField().buffer()->get_text(), "# 内容");
  // The text has four characters including the space, and the count is 3: "#", "内" and "容".
  EXPECT_EQ(page.toolbar().wordCountLabel().get_text(), "3 字");
}

TEST_F(PostEditorPageTest, PreviewShowsPlaceholdersAndTheTitleOnOneLine) {
  PostEditorPage& page = openEditor(kBoardA);
  page.preview();
  settle();
  ASSERT_NE(topDialog(), nullptr);
  EXPECT_NE(uitest::findLabel(*topDialog(), "未填写标题"), nullptr);
  EXPECT_NE(uitest::findLabel(*topDialog(), "暂无正文内容"), nullptr);
  // Closes the first preview, so that the dialog found later is the second one with the new title.
  ui::openDialogs(window_->window()).back()->pop();
  settle();
  // Goes into the state directly, past the title field. `typeContent` afterwards touches the
  // content alone and leaves this title in place.
  page.state().title = "第一行\n第二行";  // as a draft written elsewhere may hold it
  typeContent(page, "正文");
  page.preview();
  settle();
  ASSERT_NE(topDialog(), nullptr);
  EXPECT_NE(uitest::findLabel(*topDialog(), "第一行 第二行"), nullptr);
}

}  // namespace
}  // namespace editortest
