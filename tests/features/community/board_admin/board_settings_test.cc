// The board settings: the choices a board opens with, what each role sees, one save per
// double tap, the answers, deleting, and a rename through the form that reaches the list
// row also when the settings then close without a result.
#include "features/community/community_slots.h"
#include "features/community/my_community_list.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_form_page.h"
#include "features/community/views/board_members_page.h"
#include "features/community/views/board_settings_page.h"
#include "features/community/views/my_community_page.h"
#include "tests/features/community/board_admin/board_admin_env.h"
#include "tests/support/loop.h"

namespace boardadmintest {
namespace {

using community::BoardHolder;
using community::BoardSettingsPage;

Json settingsBoard(const std::string& createBy, int isAdmin, Json visibleRange,
                   Json publishAuthority) {
  Json board = {{"id", 21},         {"name", "摄影分享"},   {"avatar", ""},
                {"memberNum", 356}, {"createBy", createBy}, {"isAdmin", isAdmin}};
  // A null argument leaves the key out altogether, so a case can stand for a board map that does
  // not carry the setting.
  if (!visibleRange.is_null()) board["visibleRange"] = visibleRange;
  if (!publishAuthority.is_null()) board["publishAuthority"] = publishAuthority;
  return board;
}

class BoardSettingsTest : public BoardAdminTest {
 protected:
  // The rename test puts a handler into the shared slots object, which outlives the fixture.
  // Emptying it here keeps that handler from reaching later tests in the same process.
  void TearDown() override {
    community::communitySlots() = {};
    BoardAdminTest::TearDown();
  }
  // Clears the outcome of the previous dialog before pushing a new one, so a test can call this in
  // a loop and read just the latest result. The returned page is the content of route_.
  BoardSettingsPage& open(Json board) {
    // The dialog gets this same holder, not a copy of the map, which is how the tests see what a
    // save writes back into the board.
    held_ = std::make_shared<Json>(std::move(board));
    result_.reset();
    closed_ = false;
    route_ = community::pushBoardSettings(host(), held_, [this](std::optional<Json> r) {
      result_ = std::move(r);
      closed_ = true;
    });
    settle();
    auto* page = dynamic_cast<BoardSettingsPage*>(route_->content());
    EXPECT_NE(page, nullptr);
    return *page;
  }
  // Gives the keys in display order. An empty list is a valid outcome: a board whose authority
  // matches no tile shows none selected.
  std::vector<std::string> selectedTiles(BoardSettingsPage& page) {
    std::vector<std::string> keys;
    for (auto* tile : page.optionTiles())
      if (tile->selected()) keys.push_back(tile->key());
    return keys;
  }

  BoardHolder held_;
  std::shared_ptr<ui::DialogRoute> route_;
  std::optional<Json> result_;
  // Tells a closed dialog from an open one where result_ cannot, since closing without a result
  // also leaves result_ empty.
  bool closed_ = false;
};

TEST_F(BoardSettingsTest, OpensWithTheBoardsChoicesAndSavesThem) {
  struct Case {
    Json visibleRange;
    Json publishAuthority;
    bool onlyMe;
    std::vector<std::string> selected;
    Json sent;  // {visibleRange, publishAuthority} saved without a change
  };
  // Authority 0, 1 and 2 select allArticleComment, onlyMeArticle and onlyMeArticleComment. An
  // authority of 3 or a missing one selects no tile, yet an untouched save sends 2. A missing
  // visibleRange shows as everyone and is sent as 0.
  const std::vector<Case> cases = {
      {1, 0, true, {"allArticleComment"}, {{"visibleRange", 1}, {"publishAuthority", 0}}},
      {0, 1, false, {"onlyMeArticle"}, {{"visibleRange", 0}, {"publishAuthority", 1}}},
      {nullptr, 2, false, {"onlyMeArticleComment"}, {{"visibleRange", 0}, {"publishAuthority", 2}}},
      {0, 3, false, {}, {{"visibleRange", 0}, {"publishAuthority", 2}}},
      {0, nullptr, false, {}, {{"visibleRange", 0}, {"publishAuthority", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visibleRange.dump() + "/" + c.publishAuthority.dump());
    auto& page = open(settingsBoard(kMe, 0, c.visibleRange, c.publishAuthority));
    EXPECT_EQ(page.onlyMe(), c.onlyMe);
    ASSERT_NE(page.onlyMeHalf(), nullptr);
    EXPECT_EQ(page.onlyMeHalf()->get_style_context()->has_class("selected"), c.onlyMe);
    EXPECT_EQ(page.everyoneHalf()->get_style_context()->has_class("selected"), !c.onlyMe);
    EXPECT_EQ(selectedTiles(page), c.selected);
    page.saveButton()->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
    // The case holds just the two settings, so the board's id is added to a copy; the map carries
    // it as "id", the request as "baId".
    Json sent = c.sent;
    sent["baId"] = 21;
    EXPECT_EQ(bodiesOf(standin::kCommunityBoardManagePath).back(), sent);
    EXPECT_EQ(lastToast(), "设置保存成功");
    // A successful save writes the sent values into the shared map. In the third case the map had
    // no visibleRange before and now holds 0.
    EXPECT_EQ((*held_)["visibleRange"], c.sent["visibleRange"]);
    EXPECT_EQ((*held_)["publishAuthority"], c.sent["publishAuthority"]);
    // The result repeats name and avatar beside the two settings, though the request body carried
    // neither.
    EXPECT_EQ(*result_, (Json{{"name", "摄影分享"},
                              {"avatar", ""},
                              {"visibleRange", c.sent["visibleRange"]},
                              {"publishAuthority", c.sent["publishAuthority"]}}));
  }

  // Choices are sent only by the save; the display order is fixed.
  auto& page = open(settingsBoard(kMe, 0, 1, 0));
  const auto tiles = page.optionTiles();
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0]->key(), "onlyMeArticle");
  EXPECT_EQ(tiles[2]->key(), "allArticleComment");
  page.everyoneHalf()->clicked();
  tiles[1]->activate();
  EXPECT_FALSE(page.onlyMe());
  EXPECT_EQ(selectedTiles(page), (std::vector<std::string>{"onlyMeArticleComment"}));
  // Still five requests, one for each case above: clicking a half or a tile changes the page and
  // sends nothing.
  EXPECT_EQ(asked(standin::kCommunityBoardManagePath), cases.size());
  page.saveButton()->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardManagePath).back(),
            (Json{{"baId", 21}, {"visibleRange", 0}, {"publishAuthority", 2}}));
}

TEST_F(BoardSettingsTest, EachRoleSeesItsParts) {
  struct Case {
    std::string createBy;
    int isAdmin;
    bool owner;   // settings, "更多", "保存设置"
    bool remove;  // "删除板块"
  };
  // Being the creator or having isAdmin 100 gives the owner's parts. isAdmin 2 gives just the
  // delete button, and 1 gives neither.
  const std::vector<Case> cases = {
      {kMe, 0, true, false},
      {kOther, 100, true, false},
      {kOther, 2, false, true},
      {kOther, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.createBy + "/" + std::to_string(c.isAdmin));
    auto& page = open(settingsBoard(c.createBy, c.isAdmin, 0, 0));
    EXPECT_EQ(page.cardName().get_text(), "摄影分享");
    EXPECT_EQ(page.cardCount().get_text(), "356 人关注");
    EXPECT_EQ(page.settingsSection() != nullptr, c.owner);
    EXPECT_EQ(page.moreButton() != nullptr, c.owner);
    EXPECT_EQ(page.saveButton() != nullptr, c.owner);
    EXPECT_EQ(page.deleteButton() != nullptr, c.remove);
    EXPECT_EQ(uitest::findLabel(page, "板块设置") != nullptr, c.owner);
    // Nothing is saved in this test, so the dialog has to be popped by hand before the next case
    // opens its own.
    route_->pop();
    settle();
  }
}

TEST_F(BoardSettingsTest, ADoubleTapSavesOnceAndFailuresKeepTheChoices) {
  // The delay keeps the first answer outstanding, so the second click and the checks of the saving
  // state fall inside the running save.
  admin_->setDelay(standin::kCommunityBoardManagePath, std::chrono::milliseconds(200));
  auto& page = open(settingsBoard(kMe, 0, 0, 0));
  page.onlyMeHalf()->clicked();
  page.saveButton()->clicked();
  page.saveButton()->clicked();
  settle();
  EXPECT_TRUE(page.saving());
  EXPECT_TRUE(page.saveButton()->get_style_context()->has_class("saving"));
  EXPECT_TRUE(toasts_->loadingShown());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  EXPECT_EQ(asked(standin::kCommunityBoardManagePath), 1u);
  EXPECT_FALSE(toasts_->loadingShown());

  admin_->setDelay(standin::kCommunityBoardManagePath, std::chrono::milliseconds(0));
  struct Case {
    int code;
    std::string msg;
    std::optional<std::string> body;
    std::string toast;
  };
  // A refusal shows its own message if it has one and a general text if not. The third case has
  // the success code but a replaced body, and ends in the network text.
  for (const Case& c : std::vector<Case>{{0, "无权限", std::nullopt, "无权限"},
                                         {0, "", std::nullopt, "保存失败"},
                                         {1, "", "", "网络异常，保存失败"}}) {
    SCOPED_TRACE(c.toast);
    admin_->setCode(standin::kCommunityBoardManagePath, c.code, c.msg);
    admin_->setBody(standin::kCommunityBoardManagePath, c.body);
    auto& again = open(settingsBoard(kMe, 0, 0, 0));
    again.onlyMeHalf()->clicked();
    // Toasts of earlier saves stay in the list, so the wait is for the list to grow; looking at
    // the last toast alone could match an old one.
    const std::size_t before = toasts().size();
    again.saveButton()->clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasts().size() > before; }));
    settle();
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_TRUE(route_->isOpen());
    EXPECT_FALSE(again.saving());
    EXPECT_TRUE(again.onlyMe());
    // The page keeps the new choice while the shared map keeps the old value 0, so a failed save
    // changes nothing for the board's other readers.
    EXPECT_EQ((*held_)["visibleRange"], 0);
    route_->pop();
    settle();
  }
}

// Pops the dialog while the save is on its way. The answer that follows is not a refusal, yet it
// shows no toast, leaves the map alone and gives no result.
TEST_F(BoardSettingsTest, AnAnswerAfterTheDialogClosedOnlyHidesTheIndicator) {
  admin_->setDelay(standin::kCommunityBoardManagePath, std::chrono::milliseconds(200));
  auto& page = open(settingsBoard(kMe, 0, 0, 0));
  page.onlyMeHalf()->clicked();
  page.saveButton()->clicked();
  settle();
  route_->pop();
  settle();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toasts_->loadingShown(); }));
  // Lets work queued behind the indicator's removal run first; otherwise the checks that nothing
  // happened could pass too early.
  testsupport::drainLoop();
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ((*held_)["visibleRange"], 0);
  EXPECT_FALSE(result_);
}

TEST_F(BoardSettingsTest, AnAdministratorDeletesAfterTheConfirmation) {
  auto& page = open(settingsBoard(kOther, 2, 0, 0));
  page.deleteButton()->clicked();
  settle();
  // The settings and the confirmation on top of them.
  ASSERT_EQ(openDialogCount(), 2u);
  EXPECT_NE(uitest::findLabel(*topDialog(), "确认删除此社区"), nullptr);
  ASSERT_TRUE(clickInTopDialog("关闭"));
  EXPECT_EQ(asked(standin::kCommunityBoardDeletePath), 0u);

  admin_->setCode(standin::kCommunityBoardDeletePath, 0, "板块内还有文章");
  page.deleteButton()->clicked();
  settle();
  ASSERT_TRUE(clickInTopDialog("确认"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "板块内还有文章"; }));
  // A refused deletion leaves the settings open, which is why the same page and button can be used
  // again below.
  EXPECT_TRUE(route_->isOpen());

  admin_->setCode(standin::kCommunityBoardDeletePath, 1, "");
  page.deleteButton()->clicked();
  settle();
  ASSERT_TRUE(clickInTopDialog("确认"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  EXPECT_EQ(lastToast(), "删除成功");
  // This result has no name or settings, so whoever opened the dialog can tell a deletion from a
  // save by the "delete" key.
  EXPECT_EQ(*result_, (Json{{"delete", 1}}));
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardDeletePath).back(), (Json{{"baId", 21}}));
}

TEST_F(BoardSettingsTest, ARenameReachesTheListRowAlsoWhenTheSettingsCloseWithoutResult) {
  community::communitySlots().boardSettings = [](Gtk::Widget& context, BoardHolder board) {
    return community::showBoardSettings(context, std::move(board));
  };
  Json own = tabtest::listBoard(8, kMe, 100);
  // A non-empty avatar lets the edit request below show that an untouched picture is sent along
  // with the new name.
  own["avatar"] = "https://cdn.example/ba8.png";
  lists_->setBoards(community::kOwnBoards, {own});
  auto* list = Gtk::make_managed<community::MyCommunityPage>(container(), community::kOwnBoards,
                                                             [](Json) {});
  show(*list);
  // manageBoard(0) picks a board by its position, so the first page has to be loaded before it is
  // called.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return list->boards().pager().page() >= 1; }));
  settle();
  host_ = list;
  list->manageBoard(0);
  settle();
  auto* page = dynamic_cast<BoardSettingsPage*>(topDialog());
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->moreButton(), nullptr);
  page->moreButton()->clicked();
  settle();
  ASSERT_NE(page->moreMenu(), nullptr);
  auto* edit = dynamic_cast<Gtk::Button*>(uitest::findButton(*page->moreMenu(), "编辑板块"));
  ASSERT_NE(edit, nullptr);
  edit->clicked();
  settle();
  auto* form = dynamic_cast<community::BoardFormPage*>(topDialog());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->editMode());
  form->nameField().set_text("改名了");
  form->saveButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "修改成功"; }));
  settle();
  // The form has closed itself after the edit and the settings are on top again.
  ASSERT_EQ(openDialogCount(), 1u);
  EXPECT_EQ(page->cardName().get_text(), "改名了");
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardEditPath).back(),
            (Json{{"baId", 8}, {"name", "改名了"}, {"avatar", "https://cdn.example/ba8.png"}}));
  // The settings are left by the close button, without a save, so the new name must reach the row
  // with no save result to carry it.
  page->closeButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return list->shownRow(0) && list->shownRow(0)->name == "改名了"; }));
  EXPECT_EQ(openDialogCount(), 0u);
  // The shown row and the map behind it are checked separately, as a row could be redrawn while
  // its map still held the old name.
  EXPECT_EQ((*list->boards().boards()[0])["name"], "改名了");
}

}  // namespace
}  // namespace boardadmintest
