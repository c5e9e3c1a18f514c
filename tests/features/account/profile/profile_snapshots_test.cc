// Pictures of each dialog for review, under /work/screenshots/account/ (and the build's
// snapshots/ folder); each also checks that the dialog drew its own surface.
#include <gio/gio.h>
#include <gtkmm/entry.h>

#include "features/account/views/avatar_edit_dialog.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/account/views/profile_date_picker.h"
#include "features/account/views/profile_edit_dialog.h"
#include "features/account/views/region_picker.h"
#include "profile_test_env.h"

namespace {

// Opaque mid grey. The same value goes to the picture and to the pixel check below, so a pixel
// equal to it means nothing was painted there.
constexpr ui::Argb kBackdrop = 0xFF808080;
constexpr const char* kReviewFolder = "/work/screenshots/account";

class ProfileSnapshotTest : public profiletest::ProfileEnv {
 protected:
  // Works on the last entry of the open dialogs, so the dialog to picture must be on top. A failed
  // ASSERT leaves this helper but not the calling test.
  void snap(const std::string& name) {
    auto open = ui::openDialogs(*page_);
    ASSERT_FALSE(open.empty());
    Gtk::Widget& content = *open.back()->content();
    uitest::settle();
    const std::string path = uitest::writeSnapshot(content, "account/" + name, kBackdrop);
    // The dialog's own surface is drawn, not the backdrop.
    const auto a = content.get_allocation();
    // Samples halfway across and 8 pixels down: a content 400 wide is read at (200, 8).
    EXPECT_NE(uitest::pixelAt(content, a.get_width() / 2, 8, kBackdrop), kBackdrop) << name;
    // The copy is best effort. Its result and error are ignored, so a machine where the folder
    // can't be made still passes. Overwriting lets a second run replace the first run's pictures.
    if (g_mkdir_with_parents(kReviewFolder, 0755) == 0) {
      GFile* from = g_file_new_for_path(path.c_str());
      GFile* to = g_file_new_for_path((std::string(kReviewFolder) + "/" + name + ".png").c_str());
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    }
  }
};

TEST_F(ProfileSnapshotTest, EachDialog) {
  auto record = standin::ProfileRecord{};
  record.nickname = "旧昵称";
  record.userData = {{"introduction", "喜欢爬山和摄影"},
                     {"gender", 2},
                     {"birthday", "1998-06-18"},
                     {"province", "浙江省"},
                     {"city", "杭州市"},
                     {"district", "西湖区"},
                     {"locationCode", "330106"}};
  // The record must be in place before a dialog opens, since the waits below look for its values.
  serve(record);

  account::openAvatarEditDialog(*page_);
  snap("avatar_edit_dialog");
  for (auto& d : ui::openDialogs(*page_)) d->pop();

  account::openNicknameEditDialog(*page_);
  auto* nickname = openDialog<account::NicknameEditDialog>();
  ASSERT_NE(nickname, nullptr);
  // The field is filled by a load that finishes later. Without the wait the picture could show it
  // empty.
  ASSERT_TRUE(waitFor([&] { return nickname->field().get_text() == "旧昵称"; }));
  snap("nickname_edit_dialog");
  for (auto& d : ui::openDialogs(*page_)) d->pop();

  account::openProfileEditDialog(*page_);
  auto* profile = openDialog<account::ProfileEditDialog>();
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(waitFor([&] { return profile->load() == account::ProfileEditDialog::Load::loaded; }));
  snap("profile_edit_dialog");
  profile->openRegion();
  uitest::settle();
  snap("region_picker");
  // Pops the region picker and leaves the edit dialog beneath it open, because `profile` is used
  // again on the next line.
  ui::openDialogs(*page_).back()->pop();
  profile->openBirthday();
  uitest::settle();
  snap("birthday_picker");
  for (auto& d : ui::openDialogs(*page_)) d->pop();

  // Scripted before the dialog opens, so that its first load already meets the 500 and ends in the
  // failed state.
  profile_->scriptReply("v1/user/get-user-data", standin::Reply{.status = 500, .body = ""});
  account::openProfileEditDialog(*page_);
  profile = openDialog<account::ProfileEditDialog>();
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(waitFor([&] { return profile->load() == account::ProfileEditDialog::Load::failed; }));
  snap("profile_edit_dialog_load_failed");
}

}  // namespace
