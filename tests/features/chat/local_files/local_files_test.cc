// A picture address in a message opens a file of this device only for a message this device
// sent; any other message shows the failed-picture box, and its taps open nothing. Opens are
// seen through inotify on each file the address could reach.
#include <fcntl.h>
#include <gdkmm/pixbuf.h>
#include <glib/gstdio.h>
#include <gtkmm/image.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/push/push_records.h"
#include "features/chat/message_list.h"
#include "features/chat/message_media.h"
#include "features/chat/views/message_content.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/sticker_row.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace {

namespace fs = std::filesystem;

// Counts opens and reads of the watched files, by anyone.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool watch(const std::string& path) {
    return inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  // Events since the last call.
  int events() {
    int n = 0;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return n;
      for (char* p = buffer; p < buffer + got;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        ++n;
        p += sizeof(inotify_event) + e->len;
      }
    }
  }

 private:
  int fd_;
};

class LocalFiles : public rowstest::RowsTest {
 protected:
  void SetUp() override {
    rowstest::RowsTest::SetUp();
    if (IsSkipped()) return;
    dir_ = fs::path(g_get_tmp_dir()) / ("larkbay-local-files-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "a" / "b");
    png_ = (dir_ / "own.png").string();
    writePng(png_, 240, 120);
    writePng((dir_ / "x.png").string(), 40, 40);
    // A file of this test's own: system files such as /etc/passwd are opened by other
    // processes at any time, and the watch counts every opener.
    text_ = (dir_ / "notes.txt").string();
    std::ofstream(text_) << "not for messages\n";
    pipe_ = (dir_ / "pipe.png").string();
    ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
    previousDir_ = fs::current_path();
  }

  void TearDown() override {
    if (!dir_.empty()) {
      fs::current_path(previousDir_);
      fs::remove_all(dir_);
    }
    rowstest::RowsTest::TearDown();
  }

  static void writePng(const std::string& path, int w, int h) {
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, w, h);
    pixbuf->fill(0x3366CCFF);
    pixbuf->save(path, "png");
  }

  chat::MessageListNotifier& list() { return *container_->get(chat::messageListProvider, "g1"); }

  static core::MessageItem sticker(const std::string& msgId, const std::string& url) {
    core::MessageItem m;
    m.msgId = msgId;
    m.position = "left";
    m.contentType = proto::CONTENT_TYPE_EXPRESSION;
    m.content.set_imageurl(url);
    m.content.set_imagewidth(240);
    m.content.set_imageheight(120);
    m.content.set_expressionid("77");
    return m;
  }

  // A text reply quoting an image at `url`.
  static core::MessageItem quoting(const std::string& msgId, const std::string& url) {
    core::MessageItem m;
    m.msgId = msgId;
    m.parentId = "quoted-1";
    m.position = "left";
    m.contentType = proto::CONTENT_TYPE_TEXT;
    m.content.set_text("看这张");
    m.content.set_parent("小明：");
    m.content.set_parentimgurl(url);
    return m;
  }

  // The views the chat page builds for the message, shown in the window.
  Gtk::Widget& showContent(const core::MessageItem& m) {
    Gtk::Widget* view = chat::buildMessageContent(*container_, m);
    tapped_.clear();  // the last view goes with its taps
    show(*view);
    return *view;
  }

  static Gtk::Image* shownPicture(Gtk::Widget& root) {
    return dynamic_cast<Gtk::Image*>(uitest::findByClass(root, "local-picture"));
  }
  static bool failedBox(Gtk::Widget& root) {
    return uitest::findByClass(root, "picture-failed") != nullptr;
  }

  // Taps every tap area of the view: the sticker's dialog, the quote's viewer.
  void tapAll(Gtk::Widget& root) {
    while (auto* tap = dynamic_cast<ui::TapArea*>(uitest::findWidget(root, [&](Gtk::Widget& w) {
             return dynamic_cast<ui::TapArea*>(&w) && !tapped_.contains(&w);
           }))) {
      tapped_.insert(tap);
      tap->activate();
    }
    uitest::settle();
  }

  fs::path dir_;
  fs::path previousDir_;
  std::string png_;
  std::string pipe_;
  std::string text_;
  std::set<Gtk::Widget*> tapped_;
};

TEST_F(LocalFiles, AReceivedMessageNeverOpensAFileWhateverItsAddress) {
  struct Case {
    const char* name;
    std::string address;
    std::string watched;  // the file the address would reach
  } cases[] = {
      {"absolute path", text_, text_},
      {"file URI", "file://" + text_, text_},
      {"relative path", "../../x.png", (dir_ / "x.png").string()},
      {"named pipe", pipe_, pipe_},
      {"own-looking picture", png_, png_},
      {"file URI of a picture", "file://" + png_, png_},
  };
  // Relative addresses resolve from here.
  fs::current_path(dir_ / "a" / "b");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!fs::exists(c.watched)) continue;  // a system without that file
    OpenWatch watch;
    ASSERT_TRUE(watch.watch(c.watched));
    const std::string id = "r" + std::to_string(++n);
    // As a push delivers them: received, whatever their sequence (0 included).
    core::MessageItem s = sticker(id + "s", c.address);
    core::MessageItem q = quoting(id + "q", c.address);
    list().addMessage(s, proto::CT_GROUP, proto::SENDER_TYPE_USER);
    list().addMessage(q, proto::CT_GROUP, proto::SENDER_TYPE_USER);
    EXPECT_FALSE(chat::sentFromThisDevice(*container_, s));

    Gtk::Widget& stickerView = showContent(s);
    EXPECT_TRUE(failedBox(stickerView));
    EXPECT_EQ(shownPicture(stickerView), nullptr);
    tapAll(stickerView);
    Gtk::Widget& quoteView = showContent(q);
    EXPECT_TRUE(failedBox(quoteView));
    EXPECT_EQ(shownPicture(quoteView), nullptr);
    tapAll(quoteView);

    EXPECT_EQ(watch.events(), 0);
    EXPECT_TRUE(opened_.empty());                             // no sticker dialog
    EXPECT_TRUE(ui::openDialogs(window_->window()).empty());  // no image viewer
  }
}

TEST_F(LocalFiles, AMessageThisDeviceSentShowsItsFileInEverySendState) {
  core::MessageItem s = sticker("own-s", png_);
  s.sequence = 0;
  core::MessageItem q = quoting("own-q", png_);
  q.position = "right";
  list().addSentMessage(s);
  list().addSentMessage(q);
  ASSERT_TRUE(chat::sentFromThisDevice(*container_, s));

  auto check = [&](const char* state) {
    SCOPED_TRACE(state);
    Gtk::Image* picture = shownPicture(showContent(*list().findMessage("own-s")));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->get_pixbuf()->get_width(), chat::kStickerMaxWidth);
    EXPECT_EQ(picture->get_pixbuf()->get_height(), 90);
    Gtk::Image* thumb = shownPicture(showContent(*list().findMessage("own-q")));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->get_pixbuf()->get_height(), 44);
    EXPECT_EQ(thumb->get_pixbuf()->get_width(), 88);
  };
  check("pending");
  for (auto status : {core::MessageSendStatus::success, core::MessageSendStatus::fail}) {
    for (const char* id : {"own-s", "own-q"}) {
      core::MessageItem item = *list().findMessage(id);
      item.sendStatus = status;
      list().replaceMessage(item);
    }
    check(core::toString(status).c_str());
  }
}

TEST_F(LocalFiles, ASentItemLeavesTheSendRecordWhenItsContentComesFromElsewhere) {
  auto sent = [&](const std::string& id) {
    core::MessageItem s = sticker(id, png_);
    list().addSentMessage(s);
    return s;
  };
  // The server's copy takes the place of the local one.
  core::MessageItem listed = sent("l1");
  EXPECT_TRUE(list().sentFromThisDevice("l1"));
  core::MessageItem serverCopy = listed;
  serverCopy.sequence = 5;
  list().applySequencePage(0, {serverCopy}, 1);
  EXPECT_FALSE(list().sentFromThisDevice("l1"));

  // An edit pushed for it.
  sent("e1");
  core::MessageEdit edit;
  edit.msgId = "e1";
  edit.chatId = "g1";
  edit.contentType = proto::CONTENT_TYPE_EXPRESSION;
  edit.content.set_imageurl(png_);
  list().applyEdit(edit);
  EXPECT_FALSE(list().sentFromThisDevice("e1"));
  Gtk::Widget& edited = showContent(*list().findMessage("e1"));
  EXPECT_TRUE(failedBox(edited));

  // Removed, then a push under the same id.
  sent("p1");
  list().removeMessage("p1");
  list().addMessage(sticker("p1", png_), proto::CT_GROUP, proto::SENDER_TYPE_USER);
  EXPECT_FALSE(list().sentFromThisDevice("p1"));

  // The send record is the chat's own: another chat's list knows nothing of it.
  sent("c1");
  auto other = std::make_shared<conversations::ConversationItem>();
  other->chatId = "g2";
  container_->get(conversations::currentChatProvider)->setState(other);
  EXPECT_FALSE(chat::sentFromThisDevice(*container_, sticker("c1", png_)));
}

TEST_F(LocalFiles, AnOwnAddressThatIsNoRegularFileShowsTheFailedBoxWithoutWaiting) {
  const std::string missing = (dir_ / "gone.png").string();
  const std::string notPicture = (dir_ / "notes.png").string();
  g_file_set_contents(notPicture.c_str(), "not a picture", -1, nullptr);
  for (const std::string& path :
       {pipe_, dir_.string(), missing, notPicture, std::string("../../x.png"), "file://" + png_}) {
    SCOPED_TRACE(path);
    core::MessageItem s = sticker("own-" + path, path);
    list().addSentMessage(s);
    // A blocking open of the pipe would never come back.
    Gtk::Widget& view = showContent(*list().findMessage(s.msgId));
    EXPECT_TRUE(failedBox(view));
    EXPECT_EQ(shownPicture(view), nullptr);
  }
}

TEST(MediaSource, WebAddressesForAnyoneAbsolutePathsOnlyForOwnMessages) {
  using chat::MediaSource;
  struct Case {
    const char* address;
    MediaSource received, own;
  } cases[] = {
      {"https://cdn.test/a.png", MediaSource::web, MediaSource::web},
      {"http://cdn.test/a.png", MediaSource::web, MediaSource::web},
      {"httpfoo:/a.png", MediaSource::none, MediaSource::none},
      {"/home/u/a.png", MediaSource::none, MediaSource::localFile},
      {"file:///home/u/a.png", MediaSource::none, MediaSource::none},
      {"../../x.png", MediaSource::none, MediaSource::none},
      {"a.png", MediaSource::none, MediaSource::none},
      {"", MediaSource::none, MediaSource::none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::mediaSourceOf(c.address, false), c.received) << c.address;
    EXPECT_EQ(chat::mediaSourceOf(c.address, true), c.own) << c.address;
  }
}

}  // namespace
