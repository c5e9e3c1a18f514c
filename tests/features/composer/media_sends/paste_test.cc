// Pasting into the composer from clipboards that other programs own: copied files by their
// MIME type, a screenshot into the private paste folder, text at the caret, the size check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "features/composer/clipboard_paste.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/views/composer_input_field.h"
#include "tests/features/composer/media_sends/clipboard_owners.h"
#include "tests/features/composer/media_sends/media_test_env.h"
#include "tests/support/synth_keys.h"

namespace mediatest {
namespace {

// The clipboard belongs to another process in the fixture's tests, so its content comes through
// the X server and not from this program's own memory. The owner object must live until paste()
// has returned, because its destructor ends the process.
class PasteTest : public MediaTest {
 protected:
  void paste() {
    core::blockOn(composer::pasteFromClipboard(*container_));
    uitest::settle();
  }
  // Returns an empty string when the path cannot be turned into a URI, for example when it is not
  // absolute.
  static std::string uriOf(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out(uri ? uri : "");
    g_free(uri);
    return out;
  }
};

TEST(PastePaths, TheMimeTypeOfTheNameAlone) {
  struct Case {
    const char* path;
    bool image;
    bool video;
  };
  // None of these paths exists, so the answer can only come from the name. An unknown extension is
  // neither image nor video and is therefore pasted as a file.
  for (const auto& c : std::vector<Case>{{"/x/a.png", true, false},
                                         {"/x/a.JPG", true, false},
                                         {"/x/b.mp4", false, true},
                                         {"/x/c.zip", false, false},
                                         {"/x/d.unknownext", false, false}}) {
    EXPECT_EQ(composer::isImagePath(c.path), c.image) << c.path;
    EXPECT_EQ(composer::isVideoPath(c.path), c.video) << c.path;
  }
  // The line starting with # is skipped, the CRLF is cut off and %20 becomes a space. The second
  // address is ignored, since only the first local path is returned.
  EXPECT_EQ(composer::firstLocalPathOfUriList("# copied\r\nfile:///tmp/a%20b.png\r\nfile:///c"),
            "/tmp/a b.png");
  // With another host or another scheme there is no local path, even if the rest looks like one.
  EXPECT_FALSE(composer::firstLocalPathOfUriList("file://elsewhere/tmp/a.png\n"));
  EXPECT_FALSE(composer::firstLocalPathOfUriList("https://example.com/a.png\n"));
}

TEST_F(PasteTest, ACopiedFileIsAnImageAVideoOrAFileByItsName) {
  const std::string png = makeFile("shot.png", 700);
  {
    // The line end belongs to the list format and must not end up in the path; the video case
    // below leaves it out. Each owner lives in its own block, so it has ended before the next one
    // takes the clipboard.
    ClipboardOwnerProcess owner(
        ClipboardOwnerProcess::pythonOwner({"text/uri-list=" + uriOf(png) + "\r\n"}),
        "text/uri-list");
    ASSERT_TRUE(owner.ready());
    paste();
    auto open = waitConfirmDialogs(1);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(dialogShows(*open[0], "shot.png"));
    EXPECT_TRUE(dialogShows(*open[0], "发送到：小红"));
    // Left open, this dialog would satisfy the next wait for one dialog and stand at index 0
    // there.
    open[0]->cancel();
  }
  {
    const std::string zip = makeFile("docs.zip", 900);
    // A file address together with text: the file counts.
    ClipboardOwnerProcess owner(
        ClipboardOwnerProcess::pythonOwner({"text/uri-list=" + uriOf(zip), "UTF8_STRING=说明文字"}),
        "text/uri-list");
    ASSERT_TRUE(owner.ready());
    paste();
    auto open = waitConfirmDialogs(1);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(dialogShows(*open[0], "docs.zip"));
    // The text offered beside the address must not land in the input field.
    EXPECT_EQ(container_->get(composer::mentionTextControllerProvider, "p1")->text(), "");
    open[0]->confirm();
    auto pending = newest("p1");
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->contentType, proto::CONTENT_TYPE_FILE);
    ASSERT_TRUE(waitSettled("p1", pending->msgId));
  }
  {
    const std::string mp4 = makeFile("movie.mp4", 1200);
    ClipboardOwnerProcess owner(ClipboardOwnerProcess::pythonOwner({"text/uri-list=" + uriOf(mp4)}),
                                "text/uri-list");
    ASSERT_TRUE(owner.ready());
    paste();
    // Sent at once, without a dialog.
    EXPECT_TRUE(confirmDialogs().empty());
    auto sent = newest("p1");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->contentType, proto::CONTENT_TYPE_VIDEO);
    ASSERT_TRUE(waitSettled("p1", sent->msgId));
    EXPECT_EQ(requestOf(sent->msgId).mediainfo().size(), 1200);
  }
}

TEST_F(PasteTest, AScreenshotBecomesAPrivateTemporaryFileNamedByAnId) {
  const std::string png = dir_.file("screen.png");
  // A real picture of 40 by 30, since its type and width are checked in the request.
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 40, 30);
  pixbuf->fill(0xcc3366ff);
  pixbuf->save(png, "png");
  ClipboardOwnerProcess owner(ClipboardOwnerProcess::xclip("image/png", png), "image/png");
  ASSERT_TRUE(owner.ready());
  paste();
  auto open = waitConfirmDialogs(1);
  ASSERT_EQ(open.size(), 1u);
  std::string name;
  // The search doubles as a way to read the name: the test function accepts only a label whose
  // whole text is 32 hex digits and ".tmp", and stores it on the way. If nothing matches, the name
  // stays empty and the test stops.
  uitest::findWidget(*open[0], [&](Gtk::Widget& w) {
    auto* label = dynamic_cast<Gtk::Label*>(&w);
    if (!label || !std::regex_match(label->get_text().raw(), std::regex("[0-9a-f]{32}\\.tmp"))) {
      return false;
    }
    name = label->get_text();
    return true;
  });
  ASSERT_FALSE(name.empty());
  // The file is already there while the dialog is open, before anything is confirmed.
  const std::string written = composer::pasteFolder() + "/" + name;
  struct stat file {};
  struct stat folder {};
  ASSERT_EQ(stat(written.c_str(), &file), 0);
  ASSERT_EQ(stat(composer::pasteFolder().c_str(), &folder), 0);
  // The mask removes the file type bits. Only the user may read and write the file, or enter the
  // folder.
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  // Equal digests show that the clipboard's bytes were written unchanged, not encoded anew.
  EXPECT_EQ(files::md5HexOfFile(written), files::md5HexOfFile(png));

  open[0]->confirm();
  auto pending = newest("p1");
  ASSERT_TRUE(pending);
  ASSERT_TRUE(waitSettled("p1", pending->msgId));
  const proto::MsgSendRequest request = requestOf(pending->msgId);
  // The key takes the ".tmp" of the temporary name, while the type is still image/png, so it
  // cannot come from the extension.
  EXPECT_EQ(request.content().imagename(), files::md5HexOfFile(png) + ".tmp");
  EXPECT_EQ(request.mediainfo().mimetype(), "image/png");
  EXPECT_EQ(request.mediainfo().width(), 40);

  // The next start empties the folder.
  composer::emptyPasteFolder();
  EXPECT_NE(stat(written.c_str(), &file), 0);
}

TEST_F(PasteTest, CtrlVPutsMultiLineTextInPlaceOfTheSelection) {
  auto* field = Gtk::make_managed<composer::ComposerInputField>(*container_);
  // The key press needs a field that is shown and has the focus, so a real one is put into the
  // window.
  content_->pack_start(*field, Gtk::PACK_EXPAND_WIDGET);
  content_->show_all();
  uitest::settle();
  ClipboardOwnerProcess owner(
      ClipboardOwnerProcess::pythonOwner({"text/html=<b>x</b>", "text/plain=第一行\n第二行"}),
      "text/plain");
  ASSERT_TRUE(owner.ready());
  field->textView()->grab_focus();
  uitest::settle();
  auto& controller = *container_->get(composer::mentionTextControllerProvider, "p1");
  // Characters 2 and 3 are the two X, so the selection from 2 to 4 covers exactly those. The
  // pasted lines replace them and the text on both sides stays.
  controller.setText("前面XX后面", composer::TextSelection{2, 4});
  uitest::settle();
  testsupport::pressKey(window_->window().get_window()->gobj(), GDK_KEY_v, GDK_CONTROL_MASK);
  // The key press only starts the paste, and the text arrives in a later turn of the loop.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return controller.text() == "前面第一行\n第二行后面";
  })) << controller.text();
  EXPECT_TRUE(confirmDialogs().empty());
}

TEST_F(PasteTest, ATooLargeFileGivesTheToastWithoutItsName) {
  // 60M against the limit of 40M. Unlike the toast for a dropped file, this one does not name the
  // file.
  const std::string big = makeFile("big.bin", 60 * files::kBytesPerMegabyte);
  ClipboardOwnerProcess owner(ClipboardOwnerProcess::pythonOwner({"text/uri-list=" + uriOf(big)}),
                              "text/uri-list");
  ASSERT_TRUE(owner.ready());
  paste();
  EXPECT_TRUE(waitToast("文件大小超过限制，请选择小于40M文件"));
  EXPECT_TRUE(confirmDialogs().empty());
  EXPECT_TRUE(list("p1")->messages().empty());
}

TEST_F(PasteTest, AClipboardWithNoneOfTheFormatsPastesNothing) {
  // HTML alone is not a format the composer takes, though the owner does hold the clipboard. The
  // paste must still come to an end and leave the field empty.
  ClipboardOwnerProcess owner(ClipboardOwnerProcess::pythonOwner({"text/html=<b>x</b>"}),
                              "text/html");
  ASSERT_TRUE(owner.ready());
  paste();
  EXPECT_TRUE(confirmDialogs().empty());
  EXPECT_EQ(container_->get(composer::mentionTextControllerProvider, "p1")->text(), "");
}

}  // namespace
}  // namespace mediatest
