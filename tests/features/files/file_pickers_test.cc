/*
 * Drives the file pickers through real GTK dialogs on the main loop. A dialog test launches a
 * picker as a task, runs the loop until a chooser is visible, answers, cancels or drops it, and
 * then waits for the task or the dialog to end. The fixture skips these tests when there is no
 * display. The last test needs no dialog: it converts GFile objects directly to the picker's
 * result type.
 */
#include "features/files/file_pickers.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"

namespace {

// The patterns of the dialog's filters, as GTK describes them.
std::vector<std::string> filterPatterns(GtkWidget* dialog) {
  std::vector<std::string> out;
  GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(dialog));
  for (GSList* f = filters; f; f = f->next) {
    GVariant* v = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(f->data));
    GVariantIter* rules = nullptr;
    const gchar* name = nullptr;
    // The "&s" formats borrow strings from v, so a pattern must be copied into out before v is
    // released. The iterator is allocated by this call and has to be freed here.
    g_variant_get(v, "(&sa(us))", &name, &rules);
    guint32 kind = 0;
    const gchar* pattern = nullptr;
    while (g_variant_iter_next(rules, "(u&s)", &kind, &pattern)) out.push_back(pattern);
    g_variant_iter_free(rules);
    g_variant_unref(v);
  }
  // Frees just the list cells; the filters still belong to the dialog.
  g_slist_free(filters);
  return out;
}

class FilePickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    // Set before a chooser opens, so that GTK builds the dialog in this process, where the tests
    // can find it and answer it.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
  }
};

TEST_F(FilePickerTest, FixedFiltersAndCancelGivesAnEmptyList) {
  struct Case {
    files::PickerKind kind;
    // The order counts in the comparison. Bracket pairs make a pattern ignore case:
    // "*.[pP][nN][gG]" takes both a.png and a.PNG.
    std::vector<std::string> patterns;
  } cases[] = {
      {files::PickerKind::avatarImage,
       {"*.[jJ][pP][gG]", "*.[pP][nN][gG]", "*.[jJ][pP][eE][gG]", "*.[wW][eE][bB][pP]"}},
      {files::PickerKind::image,
       {"*.[jJ][pP][gG]", "*.[pP][nN][gG]", "*.[jJ][pP][eE][gG]", "*.[gG][iI][fF]",
        "*.[wW][eE][bB][pP]"}},
      {files::PickerKind::jpgPngImage, {"*.[jJ][pP][gG]", "*.[pP][nN][gG]", "*.[jJ][pP][eE][gG]"}},
      {files::PickerKind::anyFile, {}},
  };
  for (const auto& c : cases) {
    auto run = core::launch(files::pickFile(c.kind, nullptr));
    ASSERT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser() != nullptr; }));
    GtkWidget* dialog = testsupport::visibleFileChooser();
    EXPECT_EQ(filterPatterns(dialog), c.patterns);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
    EXPECT_TRUE(run.get().empty());
    // Without this wait the next case could find the closing dialog and read the wrong filters.
    testsupport::runLoopUntil([] { return testsupport::visibleFileChooser() == nullptr; });
  }
}

TEST_F(FilePickerTest, ChosenFileIsTheOneResult) {
  testsupport::TempDir dir;
  const std::string path = dir.file("头像.png");
  std::ofstream(path) << "png-ish";
  auto run = core::launch(files::pickImageFile());
  ASSERT_TRUE(testsupport::chooseInFileChooser(path));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
  // The size is in bytes: "png-ish" has 7. The temporary stream closed at the end of its
  // statement, so they are on disk before the choice.
  EXPECT_EQ(run.get(), (std::vector<files::PickedFile>{{"头像.png", path, 7}}));
}

TEST_F(FilePickerTest, DroppedPickerClosesItsDialog) {
  auto run = core::launch(files::pickAnyFile());
  ASSERT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser() != nullptr; }));
  run.cancel();
  EXPECT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser() == nullptr; }));
}

TEST(PickedFile, FromTheChoosersFile) {
  testsupport::TempDir dir;
  const std::string path = dir.file("照片 1.png");
  std::ofstream(path) << "12345";
  GFile* file = g_file_new_for_path(path.c_str());
  EXPECT_EQ(files::pickedFileOf(file), (std::vector<files::PickedFile>{{"照片 1.png", path, 5}}));
  g_object_unref(file);
  GFile* folder = g_file_new_for_path(dir.path().c_str());
  EXPECT_TRUE(files::pickedFileOf(folder).empty());
  g_object_unref(folder);
  // A file with no local path gives an empty list, as do a folder and a null pointer.
  GFile* remote = g_file_new_for_uri("https://example.org/a.png");
  EXPECT_TRUE(files::pickedFileOf(remote).empty());
  g_object_unref(remote);
  EXPECT_TRUE(files::pickedFileOf(nullptr).empty());
}

}  // namespace
