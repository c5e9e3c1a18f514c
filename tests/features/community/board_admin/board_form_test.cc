// The board form: its checks in order, the avatar's size limit, the upload before create
// or edit (and none for an edit without a new picture), the answers and their toasts, and
// the loading indicator on every path.
#include <glib/gstdio.h>

#include "core/config/media_urls.h"
#include "features/community/views/board_avatar_preview.h"
#include "features/community/views/board_form_page.h"
#include "tests/features/community/board_admin/board_admin_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"

namespace boardadmintest {
namespace {

using community::BoardAvatarPreview;
using community::BoardFormPage;

// Tracks one form at a time through the callback given to pushBoardForm. It leaves three states to
// tell apart: closed_ false while no answer came, closed_ true with a board in result_ after a
// success, and closed_ true with result_ empty when the form was closed without saving.
class BoardFormTest : public BoardAdminTest {
 protected:
  BoardFormPage& open(std::optional<Json> board = std::nullopt) {
    // The previous answer is cleared first, because tests open several forms in a row and would
    // otherwise read the last one's result.
    result_.reset();
    closed_ = false;
    route_ = community::pushBoardForm(host(), std::move(board), [this](std::optional<Json> r) {
      result_ = std::move(r);
      closed_ = true;
    });
    settle();
    auto* form = dynamic_cast<BoardFormPage*>(route_->content());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  // Clicks the avatar and picks `path` in the chooser.
  void pick(BoardFormPage& form, const std::string& path) {
    // The click has to come first: it opens the chooser that the next line answers.
    form.avatarButton().clicked();
    ASSERT_TRUE(testsupport::chooseInFileChooser(path)) << path;
    settle();
  }
  // Saves and waits until a toast answers.
  void save(BoardFormPage& form) {
    // Toasts pile up over a test, so the count is taken before the click and the wait is for
    // growth. Comparing texts would not do: two saves in a row may answer with the same words.
    const std::size_t before = toasts().size();
    form.saveButton().clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return toasts().size() > before; }));
    settle();
  }

  std::shared_ptr<ui::DialogRoute> route_;
  std::optional<Json> result_;
  bool closed_ = false;
};

TEST_F(BoardFormTest, ChecksRunInOrderAndTheNameIsSentAsTyped) {
  const std::string picture = writePicture("a.png");
  struct Case {
    bool avatar;
    std::string name;
    std::string toast;  // "创建成功": sent
  };
  // The limit is ten UTF-16 units, not characters or bytes. Ten of these Chinese characters are 10
  // units (30 bytes in UTF-8) and pass; an eleventh is refused. Five emoji take two units each, so
  // they make 10 and pass, while one more "a" makes 11 and fails although that is only six
  // characters. Ten spaces also pass, since the name is not trimmed.
  const std::string ten = "一二三四五六七八九十";
  const std::vector<Case> cases = {
      {false, "", "请选择头像"},   {false, "板块", "请选择头像"},  {true, "", "请填写名称"},
      {true, ten, "创建成功"},     {true, ten + "一", "名称过长"}, {true, "          ", "创建成功"},
      {true, "😀😀😀😀😀", "创建成功"}, {true, "😀😀😀😀😀a", "名称过长"},
  };
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& form = open();
    // Hands the pick over directly, without the chooser. The 100 is the size the form is told,
    // whatever the file really measures.
    if (c.avatar) form.takePickedAvatar({files::PickedFile{"a.png", picture, 100}});
    form.nameField().set_text(c.name);
    save(form);
    EXPECT_EQ(lastToast(), c.toast);
    if (c.toast != "创建成功") {
      EXPECT_FALSE(closed_);
      // A refused form stays open, so it is popped here before the next case opens its own.
      route_->pop();
      settle();
      continue;
    }
    ++sent;
    const auto bodies = bodiesOf(standin::kCommunityBoardCreatePath);
    ASSERT_EQ(bodies.size(), sent);
    EXPECT_EQ(bodies.back()["name"], c.name);
    // The toast may come before the form closes, so the answer is read only after closed_ turns
    // true.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
    ASSERT_TRUE(result_);
    EXPECT_EQ((*result_)["name"], c.name);
  }
  // Three of the eight cases succeed, so three requests in total proves that the refused ones sent
  // nothing.
  EXPECT_EQ(asked(standin::kCommunityBoardCreatePath), sent);
}

TEST_F(BoardFormTest, CreateUploadsFirstAndReturnsTheNewBoard) {
  const std::string picture = writePicture("avatar.png");
  admin_->setNextBoardId(4242);
  auto& form = open();
  EXPECT_FALSE(form.editMode());
  EXPECT_EQ(form.avatarTextButton().get_label(), "点击上传板块头像");
  pick(form, picture);
  EXPECT_EQ(form.avatar(), picture);
  EXPECT_EQ(form.avatarTextButton().get_label(), "重新选择");
  EXPECT_EQ(form.preview().kind(), BoardAvatarPreview::Kind::localFile);
  // The kind changes with the pick, but the picture itself may need further turns of the loop to
  // appear.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return form.preview().showsPicture(); }));
  form.nameField().set_text("新板块");
  save(form);
  EXPECT_EQ(lastToast(), "创建成功");
  ASSERT_EQ(store_->objects().size(), 1u);
  // The key is read back from the store instead of being predicted; the address expected in the
  // request is then built from it, which ties the create request to the uploaded object.
  const std::string key = store_->objects().begin()->first;
  const auto bodies = bodiesOf(standin::kCommunityBoardCreatePath);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0], (Json{{"name", "新板块"}, {"avatar", core::imageUrlForKey(key)}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  // The counters were not part of the request; a new board comes back with both at 0.
  EXPECT_EQ(*result_, (Json{{"id", 4242},
                            {"name", "新板块"},
                            {"avatar", core::imageUrlForKey(key)},
                            {"memberNum", 0},
                            {"groupNum", 0}}));
  EXPECT_FALSE(toasts_->loadingShown());
}

TEST_F(BoardFormTest, EditUploadsOnlyANewlyPickedAvatar) {
  const Json board = {{"id", 31}, {"name", "旧名"}, {"avatar", "https://cdn.example/old.png"}};
  auto& form = open(board);
  EXPECT_TRUE(form.editMode());
  EXPECT_EQ(form.nameField().get_text(), "旧名");
  EXPECT_EQ(form.avatarTextButton().get_label(), "重新选择");
  form.nameField().set_text("新名");
  save(form);
  EXPECT_EQ(lastToast(), "修改成功");
  EXPECT_TRUE(store_->objects().empty());
  // The request names the board baId, while the board given back to the caller keeps id. The old
  // avatar address is sent along unchanged.
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardEditPath).back(),
            (Json{{"baId", 31}, {"name", "新名"}, {"avatar", "https://cdn.example/old.png"}}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  EXPECT_EQ(*result_,
            (Json{{"id", 31}, {"name", "新名"}, {"avatar", "https://cdn.example/old.png"}}));

  const std::string picture = writePicture("new.png");
  // Starts from the same unchanged map, so this time only the avatar differs. The store was still
  // empty after the first edit, which is why its single object must be this upload.
  auto& again = open(board);
  pick(again, picture);
  EXPECT_TRUE(again.avatarChanged());
  save(again);
  EXPECT_EQ(lastToast(), "修改成功");
  ASSERT_EQ(store_->objects().size(), 1u);
  const std::string url = core::imageUrlForKey(store_->objects().begin()->first);
  EXPECT_EQ(bodiesOf(standin::kCommunityBoardEditPath).back()["avatar"], url);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return closed_; }));
  EXPECT_EQ((*result_)["avatar"], url);

  // A board without an avatar asks for one before anything else.
  auto& bare = open(Json{{"id", 32}});
  // The name is missing too, yet the toast is about the avatar, as that check runs first.
  save(bare);
  EXPECT_EQ(lastToast(), "请选择头像");
  route_->pop();
  settle();
}

TEST_F(BoardFormTest, TenMebibytesPassAndOneByteMoreIsRefused) {
  // The limit is 10 * 1024 * 1024 = 10485760 bytes. These files hold no picture data, so whether a
  // pick is taken depends on the size alone.
  const std::string limit = writeSized("limit.png", 10485760);
  const std::string over = writeSized("over.png", 10485761);
  auto& form = open();
  pick(form, over);
  EXPECT_EQ(lastToast(), "图片不能超过10MB，请重新选择。");
  EXPECT_EQ(form.avatar(), "");
  EXPECT_FALSE(form.avatarChanged());
  pick(form, limit);
  EXPECT_EQ(form.avatar(), limit);
  // With a pick already in place, a refused one leaves the earlier choice standing instead of
  // clearing it.
  pick(form, over);
  EXPECT_EQ(form.avatar(), limit);
  // An unknown size counts 0; a cancelled picker changes nothing.
  form.takePickedAvatar({files::PickedFile{"x.png", over, 0}});
  // The file on disk is one byte over the limit but was reported as 0, so it is taken: the check
  // goes by the reported size.
  EXPECT_EQ(form.avatar(), over);
  form.takePickedAvatar({});
  EXPECT_EQ(form.avatar(), over);
}

TEST_F(BoardFormTest, AnswersThatAreNoSuccessKeepTheInput) {
  const std::string picture = writePicture("a.png");
  // With code 0 the server's message becomes the toast. With code 1 and a body that is empty or no
  // JSON, the form falls back to its own text, which differs between create and edit.
  struct Case {
    std::optional<Json> board;
    std::string path;
    int code;
    std::optional<std::string> body;
    std::string toast;
  };
  const Json board = {{"id", 5}, {"name", "旧名"}, {"avatar", "https://cdn.example/b.png"}};
  const std::vector<Case> cases = {
      {std::nullopt, standin::kCommunityBoardCreatePath, 0, std::nullopt, "名称已被占用"},
      {std::nullopt, standin::kCommunityBoardCreatePath, 1, "", "创建失败"},
      {std::nullopt, standin::kCommunityBoardCreatePath, 1, "<html>", "创建失败"},
      {board, standin::kCommunityBoardEditPath, 0, std::nullopt, "名称已被占用"},
      {board, standin::kCommunityBoardEditPath, 1, "", "修改失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast + " " + c.path);
    admin_->setCode(c.path, c.code, "名称已被占用");
    admin_->setBody(c.path, c.body);
    auto& form = open(c.board);
    // The edit cases need no pick, since their board already brings an avatar.
    if (!c.board) form.takePickedAvatar({files::PickedFile{"a.png", picture, 100}});
    form.nameField().set_text("名称");
    save(form);
    EXPECT_EQ(lastToast(), c.toast);
    EXPECT_FALSE(closed_);
    EXPECT_TRUE(route_->isOpen());
    EXPECT_EQ(form.nameField().get_text(), "名称");
    // Name and avatar both survive, so the user can save again without entering anything twice.
    EXPECT_FALSE(form.avatar().empty());
    EXPECT_FALSE(toasts_->loadingShown());
    EXPECT_FALSE(form.saving());
    route_->pop();
    settle();
    admin_->setCode(c.path, 1, "");
    admin_->setBody(c.path, std::nullopt);
  }
}

TEST_F(BoardFormTest, AnUnreadablePictureClosesTheIndicatorAndKeepsTheForm) {
  const std::string picture = writePicture("gone.png");
  auto& form = open();
  pick(form, picture);
  // Removed after the pick was accepted, so the form holds a path that can no longer be read when
  // saving starts the upload.
  g_remove(picture.c_str());
  form.nameField().set_text("板块");
  save(form);
  EXPECT_EQ(lastToast(), "图片上传失败");
  EXPECT_FALSE(toasts_->loadingShown());
  EXPECT_TRUE(route_->isOpen());
  EXPECT_EQ(form.avatar(), picture);
  // The upload comes before the create request, so its failure means no board is asked for.
  EXPECT_EQ(asked(standin::kCommunityBoardCreatePath), 0u);
  // The window takes clicks again: the form can be closed.
  form.closeButton().clicked();
  settle();
  EXPECT_TRUE(closed_);
  EXPECT_FALSE(result_);
}

}  // namespace
}  // namespace boardadmintest
