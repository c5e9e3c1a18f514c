/*
 * Opens the avatar and nickname dialogs on a page, drives them by clicks, file choices and key
 * presses, and compares the recorded requests with what the user sees. Each test calls serve()
 * before it opens a dialog, because the dialogs ask that service for their data and send their
 * changes to it. Most effects arrive through the main loop, so the tests wait for a condition
 * instead of asserting right after a click. A successful change is followed from the request into
 * core::currentUser and on to a notice or toast, while a refused one must leave the dialog open
 * and the user unchanged.
 */
#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "features/account/profile_values.h"
#include "features/account/views/avatar_edit_dialog.h"
#include "features/account/views/avatar_preview.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/files/upload_service.h"
#include "profile_test_env.h"
#include "tests/ui/support/freed_watch.h"

namespace {

using account::AvatarEditDialog;
using account::AvatarPreview;
using account::NicknameEditDialog;

constexpr const char* kEditAvatar = "v1/user/edit-avatar";
using profiletest::kEditNickname;

class AvatarNicknameTest : public profiletest::ProfileEnv {
 protected:
  // The lookup comes after settling, so the dialog is already up when it is searched for. Callers
  // check the result for null before using it.
  AvatarEditDialog* openAvatar() {
    account::openAvatarEditDialog(*page_);
    uitest::settle();
    return openDialog<AvatarEditDialog>();
  }

  // The wait between the two clicks matters: the chosen file arrives later through the loop, and
  // saving with nothing picked sends no request. A failed ASSERT leaves just this helper, not the
  // test that called it.
  void pickAndSave(AvatarEditDialog& dialog, const std::string& path) {
    click(dialog, "选择头像");
    choose(path);
    ASSERT_TRUE(waitFor([&] { return dialog.pickedPath() == path; }));
    click(dialog, "保存头像");
  }

  NicknameEditDialog* openNickname() {
    account::openNicknameEditDialog(*page_);
    uitest::settle();
    return openDialog<NicknameEditDialog>();
  }
};

TEST_F(AvatarNicknameTest, UploadGoesToTheStoreAndTheNewAvatarShows) {
  serve({});
  auto* dialog = openAvatar();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->preview().kind(), AvatarPreview::Kind::placeholder);

  // Nothing picked: nothing is sent.
  click(*dialog, "保存头像");
  // Draining gives a wrongly queued request time to reach the service; without it the empty check
  // could pass too early.
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo(kEditAvatar).empty());

  const std::string path = writePng("头像.PNG", 0x3366ccff);
  // The watch has to be set up while the placeholder is still the preview's child, before the pick
  // replaces it.
  uitest::FreedWatch placeholder(*dialog->preview().get_child());
  click(*dialog, "选择头像");
  choose(path);
  ASSERT_TRUE(waitFor([&] { return dialog->pickedPath() == path; }));
  EXPECT_EQ(dialog->preview().value(), path);
  // waitFor returns as soon as the path is set, which may be before the old widget has been
  // released, so the rest of the queued work runs first.
  testsupport::drainLoop();
  EXPECT_TRUE(placeholder.freed());  // the picked picture replaced it
  EXPECT_EQ(dialog->preview().kind(), AvatarPreview::Kind::localFile);
  EXPECT_NE(uitest::findLabel(*dialog, "重新选择"), nullptr);

  click(*dialog, "保存头像");
  ASSERT_TRUE(waitFor([&] { return ui::openDialogs(*page_).empty(); })) << "dialog stayed open";
  // The key is computed again from the file itself, so both the store entry and the expected URL
  // are checked against a value that does not come from the dialog.
  const std::string key = core::blockOn(files::UploadService::uploadKeyForFile(path));
  ASSERT_EQ(store_->objects().count(key), 1u) << "not in the store under " << key;
  EXPECT_TRUE(store_->violations().empty());
  const std::string url = service_->baseUrl() + "cdn/image/" + key;
  // Only the avatar field goes out.
  EXPECT_EQ(profile_->editRequests(kEditAvatar),
            (std::vector<std::vector<std::pair<int, std::string>>>{{{2, url}}}));
  EXPECT_EQ(core::currentUser.avatarurl(), url);
  EXPECT_TRUE(noticeShown("首次修改头像成功，获得5金币"));
  // A first change shows the reward notice in place of the plain toast, not in addition to it.
  EXPECT_FALSE(toasted("修改成功"));

  // The refreshed record and the next dialog show the uploaded avatar.
  ASSERT_TRUE(waitFor([&] { return !service_->requestsTo("v1/user/info").empty(); }));
  // A recorded request does not mean its answer has been applied. Draining first lets the refresh
  // run, so the next check would catch a refresh that put back an old avatar.
  testsupport::drainLoop();
  EXPECT_EQ(core::currentUser.avatarurl(), url);
  // Clears the reward notice of the first change, so that hasNotification() further down speaks
  // for the second change alone.
  overlay_->closeAll();
  auto* again = openAvatar();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->preview().value(), url);
  EXPECT_EQ(again->preview().kind(), AvatarPreview::Kind::network);

  // The second change is no longer the first.
  pickAndSave(*again, writePng("second.png", 0xcc3366ff));
  ASSERT_TRUE(waitFor([&] { return toasted("修改成功"); }));
  EXPECT_FALSE(overlay_->hasNotification("accountRewardNotice"));
  EXPECT_EQ(profile_->record().avatarEditNumber, 2);
}

TEST_F(AvatarNicknameTest, PickingChecksSizeAndShowsTheGifNoticeToNonMembers) {
  serve({});
  auto* dialog = openAvatar();
  ASSERT_NE(dialog, nullptr);

  // One byte over the limit is refused, and the file of exactly kAvatarMaxBytes below is accepted,
  // so the limit itself is still allowed.
  const std::string tooLarge = writeFile("big.png", account::kAvatarMaxBytes + 1);
  click(*dialog, "选择头像");
  choose(tooLarge);
  ASSERT_TRUE(waitFor([&] { return toasted("图片不能超过10MB，请重新选择。"); }));
  EXPECT_EQ(dialog->pickedPath(), "");

  const std::string exact = writeFile("exact.png", account::kAvatarMaxBytes);
  // The button still has its first label here because the refused file did not count as a pick.
  // After an accepted one it reads 重新选择, which the later clicks use.
  click(*dialog, "选择头像");
  choose(exact);
  ASSERT_TRUE(waitFor([&] { return dialog->pickedPath() == exact; }));
  EXPECT_FALSE(dialog->gifNoticeShown());

  // The extension is in upper case on purpose: it must still count as a GIF.
  const std::string gif = writeFile("moving.GIF", 64);
  click(*dialog, "重新选择");
  choose(gif);
  ASSERT_TRUE(waitFor([&] { return dialog->pickedPath() == gif; }));
  EXPECT_TRUE(dialog->gifNoticeShown());

  // Going back to a picture that is not a GIF has to take the notice away again, not just leave it
  // unset at the start.
  click(*dialog, "重新选择");
  choose(exact);
  ASSERT_TRUE(waitFor([&] { return dialog->pickedPath() == exact; }));
  EXPECT_FALSE(dialog->gifNoticeShown());

  // Members see no coin notice for a GIF.
  core::currentUser.set_isvip(1);
  // Membership changed while the dialog was already open, so the notice has to be decided at each
  // pick and not once on opening.
  click(*dialog, "重新选择");
  choose(gif);
  ASSERT_TRUE(waitFor([&] { return dialog->pickedPath() == gif; }));
  EXPECT_FALSE(dialog->gifNoticeShown());
}

TEST_F(AvatarNicknameTest, RefusedOrFailedAvatarChangesKeepTheDialogOpen) {
  serve({});
  auto* dialog = openAvatar();
  ASSERT_NE(dialog, nullptr);
  const std::string path = writePng("a.png", 0x11aa11ff);
  // An answer with a code and a message shows that message. The 502 with an empty body further
  // down has none to show, so the general network error appears instead.
  profile_->scriptEdit(kEditAvatar, 3, "金币不足");
  pickAndSave(*dialog, path);
  ASSERT_TRUE(waitFor([&] { return toasted("金币不足"); }));
  EXPECT_FALSE(overlay_->loadingShown());
  // Comparing pointers proves that this is the same dialog still open, not a new one.
  EXPECT_EQ(openDialog<AvatarEditDialog>(), dialog);
  EXPECT_EQ(core::currentUser.avatarurl(), "");

  profile_->scriptReply(kEditAvatar, standin::Reply{.status = 502, .body = ""});
  // The file picked before the refusal is still held, so saving again needs no new choice.
  click(*dialog, "保存头像");
  ASSERT_TRUE(waitFor([&] { return toasted("网络错误"); }));
  EXPECT_FALSE(overlay_->loadingShown());
  EXPECT_EQ(openDialog<AvatarEditDialog>(), dialog);
}

TEST_F(AvatarNicknameTest, FirstNicknameChangeEarnsTheRewardAndTheNextSaysDone) {
  standin::ProfileRecord record;
  record.nickname = "旧昵称";
  serve(record);
  auto* dialog = openNickname();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitFor([&] { return dialog->field().get_text() == "旧昵称"; }));
  // The cursor stands after the last character. Positions count characters, so 旧昵称 gives 3
  // although it takes 9 bytes in UTF-8.
  EXPECT_EQ(dialog->field().get_position(), 3);

  dialog->field().set_text("新昵称");
  click(*dialog, "保存昵称");
  ASSERT_TRUE(waitFor([&] { return ui::openDialogs(*page_).empty(); }));
  EXPECT_TRUE(noticeShown("首次修改昵称成功，获得5金币"));
  EXPECT_FALSE(toasted("修改成功"));
  EXPECT_EQ(core::currentUser.nickname(), "新昵称");
  EXPECT_EQ(profile_->editRequests(kEditNickname),
            (std::vector<std::vector<std::pair<int, std::string>>>{{{3, "新昵称"}}}));
  overlay_->closeAll();

  dialog = openNickname();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(waitFor([&] { return dialog->field().get_text() == "新昵称"; }));
  dialog->field().set_text("再改一次");
  // The key press goes to the window, which passes it to the focused widget, so the field needs
  // the focus for Return to save.
  dialog->field().grab_focus();
  uitest::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return toasted("修改成功"); }));
  EXPECT_FALSE(overlay_->hasNotification("accountRewardNotice"));
  EXPECT_EQ(profile_->record().nickname, "再改一次");
}

TEST_F(AvatarNicknameTest, UnknownTaskInfoCountsAsAnEarlierChange) {
  serve({});
  // With the task info refused, the dialog cannot tell whether this is a first change. It then
  // shows the plain toast and promises no coins.
  profile_->scriptJson("v1/coin/task/my-task-info", -1, "服务繁忙");
  auto* dialog = openNickname();
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text("小明");
  click(*dialog, "保存昵称");
  ASSERT_TRUE(waitFor([&] { return toasted("修改成功"); }));
  EXPECT_FALSE(overlay_->hasNotification("accountRewardNotice"));
}

TEST_F(AvatarNicknameTest, NicknameLengthIsCountedInUtf16Units) {
  serve({});
  auto* dialog = openNickname();
  ASSERT_NE(dialog, nullptr);
  testsupport::drainLoop();
  // Eleven emoji fit the field's 20 characters but are 22 units.
  std::string emoji;
  for (int i = 0; i < 11; ++i) emoji += "😀";
  dialog->field().set_text(emoji);
  click(*dialog, "保存昵称");
  ASSERT_TRUE(waitFor([&] { return toasted("昵称过长"); }));
  EXPECT_TRUE(service_->requestsTo(kEditNickname).empty());

  // Exactly 20 units is the longest nickname that is still sent; the check above stopped 22 before
  // any request.
  dialog->field().set_text(std::string(20, 'n'));
  click(*dialog, "保存昵称");
  ASSERT_TRUE(waitFor([&] { return !service_->requestsTo(kEditNickname).empty(); }));
}

TEST_F(AvatarNicknameTest, RefusedNicknameShowsTheMessage) {
  serve({});
  profile_->scriptEdit(kEditNickname, 3, "昵称包含敏感词");
  auto* dialog = openNickname();
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text("坏名字");
  click(*dialog, "保存昵称");
  ASSERT_TRUE(waitFor([&] { return toasted("昵称包含敏感词"); }));
  EXPECT_FALSE(overlay_->loadingShown());
  EXPECT_EQ(openDialog<NicknameEditDialog>(), dialog);
  // The refused name must not reach the current user, who keeps the nickname from before.
  EXPECT_EQ(core::currentUser.nickname(), "旧昵称");
}

}  // namespace
