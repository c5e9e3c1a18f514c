// The share picture's list and its preview: the rows' differences from the chat's, the
// group avatar rule, the post bubble's own menu, the file and sticker menus and taps through
// their slots, and the preview's save of the whole column at four times (checked with
// pngcheck and PIL), with screenshots of the bar, the preview and the saved picture.
#include <gtkmm/checkbutton.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/nav/nav_state.h"
#include "core/async/manual_clock.h"
#include "features/chat/share_image.h"
#include "features/chat/share_image_preview.h"
#include "features/chat/views/message_body.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/row_notices.h"
#include "features/chat/views/share_image_list.h"
#include "features/chat/views/tip_row.h"
#include "features/contacts/address_book_holders.h"
#include "plugins/file_saver_plugin.h"
#include "tests/features/chat/message_actions/share_rows.h"
#include "tests/features/chat/multi_select/multi_select_env.h"
#include "tests/support/standin_contacts.h"
#include "ui/common/tap_area.h"
#include "ui/format/file_size.h"
#include "ui/images/cached_image.h"

namespace {

using Ids = std::vector<std::string>;

// Checks the list of selected messages that is drawn into the share picture, and the preview that
// saves it. Tests open a chat and fill the shared selection through chat::enterMultiSelectWith and
// chat::onRowCheckboxChanged; the list builds its rows from that selection, and the tests find the
// widgets by walking its tree. Menus and taps are then driven directly on those widgets.
// SharePreview adds a clock moved by hand, a temporary download directory and the file saver, and
// follows one picture from the bar's button through the dialog to a decoded PNG.
class ShareList : public multiselecttest::MultiSelectTest {
 protected:
  chat::MessageShareImageList& list() {
    // Managed, so the list belongs to content_ once packed and the returned reference is good only
    // while it stays there. The fixed size and the height limit make a long selection scroll
    // instead of growing the window.
    auto* l = Gtk::make_managed<chat::MessageShareImageList>(*container_);
    l->set_size_request(700, 400);
    l->set_max_content_height(400);
    content_->pack_start(*l, Gtk::PACK_SHRINK);
    l->show_all();
    uitest::settle();
    return *l;
  }

  template <class W>
  static std::vector<W*> all(Gtk::Widget& root) {
    std::vector<W*> out;
    // The predicate returns false for every widget, so the search never stops early and visits the
    // whole tree. Matches come in visiting order, which the tests read as row order. The pointers
    // are plain ones: after the list is rebuilt they have to be collected again.
    uitest::findWidget(root, [&](Gtk::Widget& w) {
      if (auto* x = dynamic_cast<W*>(&w)) out.push_back(x);
      return false;
    });
    return out;
  }

  static core::MessageItem message(const std::string& id, proto::ContentType type,
                                   const std::string& position, std::int64_t sequence) {
    // Text and time both follow from the sequence: 3 gives "第3条" and 1733000000 + 180 =
    // 1733000180, so a higher sequence is also a later message. The avatar address is under
    // .invalid, a domain that never resolves, so no test depends on the network.
    core::MessageItem m = item(id, type, position, "第" + std::to_string(sequence) + "条");
    m.sequence = sequence;
    m.sendTime = 1733000000 + sequence * 60;
    m.avatarUrl = "https://cdn.invalid/avatar-" + m.senderId + ".png";
    return m;
  }
};

TEST_F(ShareList, RowsShowRecallLinesResendOnlyForOwnAndFileSizesBeingFetched) {
  openPeerChat({});
  core::MessageItem recalled = message("rec", proto::CONTENT_TYPE_TEXT, "right", 1);
  recalled.isRecall = 1733000300;
  // Recalled and failed at once: the recall has to win, so the row must not offer a resend.
  recalled.sendStatus = core::MessageSendStatus::fail;
  core::MessageItem ownFailed = message("own-fail", proto::CONTENT_TYPE_TEXT, "right", 2);
  ownFailed.sendStatus = core::MessageSendStatus::fail;
  core::MessageItem theirs = message("their-fail", proto::CONTENT_TYPE_TEXT, "left", 3);
  // The other side's message carries the same failed status as the user's own, which leaves the
  // position as the only reason for the missing resend.
  theirs.sendStatus = core::MessageSendStatus::fail;
  core::MessageItem file = message("file", proto::CONTENT_TYPE_FILE, "left", 4);
  file.content.set_filename("年度报告.pdf");
  // A size of -1 makes the row say that the size is still being fetched, while 2048 below is
  // formatted.
  file.content.set_filesize(-1);
  core::MessageItem sized = message("sized", proto::CONTENT_TYPE_FILE, "right", 5);
  sized.content.set_filename("照片.zip");
  sized.content.set_filesize(2048);
  core::MessageItem tip = message("tip", proto::CONTENT_TYPE_TIP, "left", 6);
  // Ticked in the order of their sequences, 1 to 6, so rows[i] below belongs to sequence i + 1.
  for (const auto& m : {recalled, ownFailed, theirs, file, sized, tip}) {
    chat::onRowCheckboxChanged(*container_, m, true);
  }
  // The search for check boxes further down proves something only with the mode on, so it is set
  // before the list is built.
  container_->get(chat::multiSelectModeProvider)->set(true);
  chat::MessageShareImageList& l = list();
  const auto rows = l.rows();
  ASSERT_EQ(rows.size(), 6u);

  // The recalled message: its line only, no bubble, no full-size avatar, no resend.
  auto* line = dynamic_cast<chat::RecallLine*>(rows[0]);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->label().get_text(), chat::recallNoticeText("我", recalled.isRecall));
  EXPECT_TRUE(all<chat::MessageBody>(*rows[0]).empty());
  EXPECT_EQ(uitest::findLabel(*rows[0], chat::kResendText), nullptr);

  EXPECT_NE(uitest::findLabel(*rows[1], chat::kResendText), nullptr);
  EXPECT_EQ(uitest::findLabel(*rows[2], chat::kResendText), nullptr);
  EXPECT_NE(uitest::findLabel(*rows[3], "获取文件大小中"), nullptr);
  EXPECT_NE(uitest::findLabel(*rows[3], "年度报告.pdf"), nullptr);
  EXPECT_NE(uitest::findLabel(*rows[4], ui::formatFileSize(2048)), nullptr);
  EXPECT_NE(dynamic_cast<chat::TipRow*>(rows[5]), nullptr);
  // No check box, although the mode is on.
  EXPECT_TRUE(all<Gtk::CheckButton>(l).empty());

  // The list follows the selection.
  chat::onRowCheckboxChanged(*container_, ownFailed, false);
  // Nothing rebuilds the list by hand: unticking one message alone takes it from six rows to five.
  // The earlier rows vector still holds the old pointers and is not used again.
  EXPECT_EQ(l.rows().size(), 5u);
}

TEST_F(ShareList, GroupAvatarsOfOthersWaitForTheAddressBook) {
  // This book lives as long as the test body and is set up before the list, so its delay already
  // applies when the rows first look for it.
  standin::ContactsStandin book(*service_);
  // Long enough for the first looks, short enough to wait for.
  book.setDelay(std::chrono::seconds(8));
  openChatOf("g-1", proto::CT_GROUP, 0);
  core::MessageItem recalled = message("rec", proto::CONTENT_TYPE_TEXT, "left", 2);
  recalled.isRecall = 1733000300;
  for (const auto& m : {message("theirs", proto::CONTENT_TYPE_TEXT, "left", 1), recalled,
                        message("mine", proto::CONTENT_TYPE_TEXT, "right", 3)}) {
    chat::onRowCheckboxChanged(*container_, m, true);
  }
  chat::MessageShareImageList& l = list();
  auto holder = container_->get(contacts::addressBookProvider);
  // If the book had already answered, the two checks for a missing picture would fail for a reason
  // that has nothing to do with the avatar rule.
  ASSERT_FALSE(holder->state().value.has_value()) << "the book answered too early";
  auto avatars = all<chat::ShareAvatar>(l);
  // Three messages give three avatars, so the recall line has one as well, and it follows the same
  // waiting rule.
  ASSERT_EQ(avatars.size(), 3u);
  EXPECT_EQ(avatars[0]->picture(), nullptr) << "another's, while the book loads";
  EXPECT_EQ(avatars[1]->picture(), nullptr) << "a recall line, while the book loads";
  EXPECT_NE(avatars[2]->picture(), nullptr) << "the user's own";

  // The same widgets are asked again, so the pictures have to arrive in place once the book has
  // loaded, without new rows.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return avatars[0]->picture() != nullptr && avatars[1]->picture() != nullptr;
  }));

  // In a one-to-one chat every avatar is there at once.
  openChatOf("u-peer", proto::CT_P2P, 0);
  // The avatars are collected afresh, since the pointers from the group chat may be out of date
  // after the change of chat.
  for (auto* a : all<chat::ShareAvatar>(l)) EXPECT_NE(a->picture(), nullptr);
}

TEST_F(ShareList, PostBubbleHasItsOwnMenuAndAnEmptyPostIdOpensNothing) {
  openChatOf("g-1", proto::CT_GROUP, 0);
  // No post id is set on this message, so its card is the one whose link must open nothing; the
  // other one carries "42".
  core::MessageItem mine = message("post-mine", proto::CONTENT_TYPE_POST, "right", 1);
  mine.content.set_postcontent("周末一起去爬山");
  mine.content.set_posttitle("爬山");
  mine.content.set_postcontenttype("1");
  core::MessageItem theirs = message("post-theirs", proto::CONTENT_TYPE_POST, "left", 2);
  theirs.content.set_postcontent("正文");
  theirs.content.set_postid("42");
  chat::enterMultiSelectWith(*container_, mine);
  chat::onRowCheckboxChanged(*container_, theirs, true);
  chat::MessageShareImageList& l = list();
  auto menus = all<chat::ShareListMenu>(l);
  ASSERT_EQ(menus.size(), 2u);

  // At level 0 the recall entry appears for the user's own post and is missing from the other's.
  EXPECT_EQ(menuTitles(*menus[0]), (Ids{"复制全部", "引用", "转发", "多选", "撤回", "删除"}));
  EXPECT_EQ(menuTitles(*menus[1]), (Ids{"复制全部", "引用", "转发", "多选", "删除"}));
  // Level 1 is enough for this menu's recall of another's message, whereas the bar's batch recall
  // offers it only to levels 2 and 100. The menus are fetched again because the old pointers
  // belong to the rows that were replaced.
  setLevel("g-1", 1);  // a moderator recalls others' messages too (the list is rebuilt)
  menus = all<chat::ShareListMenu>(l);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menuTitles(*menus[1]), (Ids{"复制全部", "引用", "转发", "多选", "撤回", "删除"}));

  choose(*menus[0], "引用");
  ASSERT_EQ(quotes_.size(), 1u);
  EXPECT_EQ(quotes_[0].quote.msgId, "post-mine");
  // The quote's preview takes the post's content, not its title, after the sender's "我: ".
  EXPECT_EQ(quotes_[0].quote.preview, "我: 周末一起去爬山");
  choose(*menus[0], "多选");  // nothing here: the selection and the mode stay as they are
  EXPECT_EQ(selectedIds(), (Ids{"post-mine", "post-theirs"}));
  EXPECT_TRUE(mode());

  auto cards = all<chat::PostCard>(l);
  ASSERT_EQ(cards.size(), 2u);
  auto cover = container_->get(app::homeCoverProvider);
  // The card without an id has to go first: once the other has set the cover to post, a link that
  // does nothing could no longer be told from one that opens it.
  cards[0]->detailLink().activate();
  EXPECT_EQ(cover->get(), app::HomeCover::none);
  cards[1]->detailLink().activate();
  EXPECT_EQ(cover->get(), app::HomeCover::post);
}

TEST_F(ShareList, FileAndStickerMenusAndTapsComeFromTheirSlots) {
  openPeerChat({});
  core::MessageItem file = message("m-file", proto::CONTENT_TYPE_FILE, "left", 1);
  file.content.set_filename("合同.docx");
  file.content.set_filesize(1024);
  core::MessageItem sticker = message("m-sticker", proto::CONTENT_TYPE_EXPRESSION, "right", 2);
  // Nothing is served under this name here, so the sticker's tap has to work without a loaded
  // picture.
  sticker.content.set_imageurl(images_->url("none.png"));
  sticker.content.set_imagewidth(80);
  sticker.content.set_imageheight(80);
  for (const auto& m : {file, sticker}) chat::onRowCheckboxChanged(*container_, m, true);
  chat::MessageShareImageList& l = list();
  auto menus = all<chat::ShareListMenu>(l);
  ASSERT_EQ(menus.size(), 2u);
  // The cast gives null when the menu's child is not a tap area, which the two asserts catch
  // before the taps are used.
  auto tapOf = [](chat::ShareListMenu* menu) { return dynamic_cast<ui::TapArea*>(menu->get_child()); };
  ASSERT_NE(tapOf(menus[0]), nullptr);
  ASSERT_NE(tapOf(menus[1]), nullptr);

  // Types without an entry: no menu, a tap does nothing.
  EXPECT_TRUE(menuTitles(*menus[0]).empty());
  EXPECT_TRUE(menuTitles(*menus[1]).empty());
  // No handler is in the slots yet, so getting past these two taps is the whole check.
  tapOf(menus[0])->activate();
  tapOf(menus[1])->activate();

  // The handlers below write to this local by reference, so they must not run after the test body
  // has ended.
  Ids heard;
  auto& slots = chat::messageMenuSlots();
  // An entry is a pair: the first function returns the titles for a message, the second runs the
  // chosen one. The menus were built before this assignment and still show the new titles, so the
  // slots are read when a menu is asked for, not when the list is built.
  slots.shareListMenusByType[proto::CONTENT_TYPE_FILE] = {
      [](const core::MessageItem& m, proto::ChatType type, int) {
        // The file is on the left of a one-to-one chat, so the second title is "删除"; any other
        // combination would give "撤回".
        return Ids{"转发", type == proto::CT_P2P && m.position == "left" ? "删除" : "撤回"};
      },
      [&heard](const chat::MessageMenuContext& c, const std::string& title) {
        heard.push_back(title + " " + c.message.msgId + " " + c.chat->chatId);
      }};
  // Both types get a tap but only files get a menu table, which shows that the two slots work
  // independently.
  for (auto type : {proto::CONTENT_TYPE_FILE, proto::CONTENT_TYPE_EXPRESSION}) {
    slots.shareListTaps[type] = [&heard](const chat::MessageMenuContext& c) {
      heard.push_back("tap " + c.message.msgId);
    };
  }
  EXPECT_EQ(menuTitles(*menus[0]), (Ids{"转发", "删除"}));
  EXPECT_TRUE(menuTitles(*menus[1]).empty()) << "stickers still have no table";
  choose(*menus[0], "删除");
  tapOf(menus[0])->activate();
  tapOf(menus[1])->activate();
  EXPECT_EQ(heard, (Ids{"删除 m-file u-peer", "tap m-file", "tap m-sticker"}));
}

class SharePreview : public ShareList {
 protected:
  void SetUp() override {
    ShareList::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the next
    // line would use a window that was never made.
    if (IsSkipped()) return;
    window_->window().resize(900, 700);
    saver_ = std::make_unique<plugins::FileSaverPlugin>(messenger_, downloads_.path());
  }
  void TearDown() override {
    // The saver was built on the base fixture's messenger_, so it goes before the base is torn
    // down.
    saver_.reset();
    // The test switches to dark on the way, and a failed assert could leave it there for the next
    // test.
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    ShareList::TearDown();
  }

  std::vector<std::filesystem::path> saved() const {
    std::vector<std::filesystem::path> files;
    // A directory that does not exist counts as no files, where the iterator would throw. The
    // iterator's order is unspecified, so a caller with several files must not rely on it.
    if (!std::filesystem::exists(downloads_.path())) return files;
    for (const auto& e : std::filesystem::directory_iterator(downloads_.path())) {
      files.push_back(e.path());
    }
    return files;
  }

  // As a member the clock exists before SetUp builds any widget and is still there when TearDown
  // takes them down.
  core::ScopedManualClock clock_;
  testsupport::TempDir downloads_;
  std::unique_ptr<plugins::FileSaverPlugin> saver_;
};

// Runs a command line, true when it exits with 0 (its output to the log). PIL is the
// system Python's (python3-pil), whatever python3 the PATH finds first.
bool runsClean(const std::string& command) { return std::system((command + " >&2").c_str()) == 0; }

TEST_F(SharePreview, SaveWritesTheWholeColumnAtFourTimesIntoDownloads) {
  images_->serve("sticker.png", uitest::pngBytes(120, 120, 0xFFF2B84B));
  openPeerChat({});
  auto messages = sharerows::shareMessages(12, images_->url("sticker.png"));
  core::MessageItem file = message("share-file", proto::CONTENT_TYPE_FILE, "left", 40);
  file.content.set_filename("第三季度经营数据汇总.xlsx");
  file.content.set_filesize(-1);
  messages.push_back(file);
  core::MessageItem recalled = message("share-recalled", proto::CONTENT_TYPE_TEXT, "left", 41);
  recalled.isRecall = 1733003000;
  messages.push_back(recalled);
  chat::enterMultiSelectWith(*container_, messages[0]);
  for (std::size_t i = 1; i < messages.size(); ++i) {
    chat::onRowCheckboxChanged(*container_, messages[i], true);
  }
  chat::MultiSelectBar& b = bar();
  // copy_file does not create missing directories, so the target has to exist before the first
  // screenshot is copied.
  std::filesystem::create_directories("/work/screenshots/chat");

  // Nothing selected: 生成图片 opens nothing.
  auto kept = selection()->state();
  selection()->clearSelection();
  b.button(chat::kMakePictureAction)->clicked();
  EXPECT_TRUE(ui::openDialogs(*content_).empty());
  for (const auto& m : kept) chat::onRowCheckboxChanged(*container_, m, true);

  b.button(chat::kMakePictureAction)->clicked();
  uitest::settle();
  auto open = ui::openDialogs(*content_);
  ASSERT_EQ(open.size(), 1u);
  // Holding the route keeps it valid up to the last line, where the test asks whether it is still
  // open.
  std::shared_ptr<ui::DialogRoute> route = open.back();
  ASSERT_NE(uitest::findLabel(*route->content(), chat::kShareImagePreviewTitle), nullptr);
  auto lists = all<chat::MessageShareImageList>(*route->content());
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(route->content()->get_allocated_width(), chat::kShareImagePreviewWidth);
  // An image that is still loading could change between measuring and saving. Failed counts as
  // finished as well, because the .invalid avatar addresses never load.
  for (auto* i : all<ui::CachedNetworkImage>(*lists[0])) {
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      return i->phase() == ui::CachedNetworkImage::Phase::shown ||
             i->phase() == ui::CachedNetworkImage::Phase::failed;
    }));
  }
  clock_.advance(std::chrono::seconds(2));  // past every fade-in
  uitest::settle();
  // The boundary is the whole column, including rows scrolled out of view. Its size is read here,
  // before the save, and gives the expected size of the picture.
  Gtk::Box& column = lists[0]->captureBoundary();
  const int width = column.get_allocated_width();
  const int height = column.get_allocated_height();
  ASSERT_GT(height, lists[0]->get_allocated_height()) << "rows out of view";
  ASSERT_GT(height, 700) << "taller than the dialog";
  auto adjustment = lists[0]->get_vadjustment();
  // At the bottom the value is the upper bound less one page: 1500 high with a page of 400 gives
  // 1100. The tolerance of 1 allows for rounding.
  EXPECT_NEAR(adjustment->get_value(), adjustment->get_upper() - adjustment->get_page_size(), 1)
      << "the newest rows first";

  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "light" : "dark";
    // The first pair spells out its type, so the second can be written with plain braces.
    for (const auto& [widget, name] :
         {std::pair<Gtk::Widget*, std::string>{&b, "multi_select_bar_"},
          {route->content(), "share_preview_"}}) {
      const std::string path =
          uitest::writeSnapshot(*widget, "chat/" + name + suffix, ui::palette().background);
      // Screenshots of an earlier run may still be there, and without this option copy_file would
      // throw on them.
      std::filesystem::copy_file(path, "/work/screenshots/chat/" + name + suffix + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  // Back to light before the save, so the saved picture does not depend on which palette the loop
  // used last.
  uitest::usePalette(ui::ChatThemeMode::light);

  // The button is found by its tooltip, and the cast is needed because the search returns a plain
  // widget.
  auto* save = dynamic_cast<Gtk::Button*>(uitest::findWidget(*route->content(), [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == chat::kShareImageSaveLabel;
  }));
  ASSERT_NE(save, nullptr);
  save->clicked();
  // Four times the width and height means sixteen times the pixels, hence the longer limit. The
  // wait ends on any toast, so an error text fails the next comparison at once instead of running
  // out the minute.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); },
                                        std::chrono::seconds(60)));
  EXPECT_EQ(toastTexts(), Ids{chat::kShareImageSaved});
  const auto files = saved();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".png");
  const std::string png = files[0].string();
  EXPECT_TRUE(runsClean("pngcheck -q '" + png + "'"));
  // A column of 560 by 1200 has to come out as "2240x4800".
  const std::string expected = std::to_string(width * 4) + "x" + std::to_string(height * 4);
  const std::string sizeFile = downloads_.file("size.txt");
  // Opening an image in PIL reads little more than its header; load() decodes all the pixels, so a
  // cut-off file ends the script with an error. The size goes through a file because runsClean
  // reports only success or failure.
  ASSERT_TRUE(runsClean("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                        "im = Image.open(sys.argv[1]); im.load(); "
                        "open(sys.argv[2], 'w').write('%dx%d' % im.size)\" '" +
                        png + "' '" + sizeFile + "'"));
  std::ifstream in(sizeFile);
  std::string decoded;
  in >> decoded;
  EXPECT_EQ(decoded, expected);
  std::filesystem::copy_file(files[0], "/work/screenshots/chat/share_preview_saved.png",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(route->isOpen()) << "the preview stays for another save";
}

}  // namespace
