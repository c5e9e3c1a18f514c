// A real drop from another X client (a python3-gi drag source moved by xdotool) onto the
// chat page: only file URIs of this host reach the composer, which asks for the image.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/shell/chat_layout.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/chat/views/chat_tab_page.h"
#include "features/composer/chat_drop.h"
#include "tests/features/composer/media_sends/media_test_env.h"
#include "tests/support/pointer_drag.h"

namespace mediatest {
namespace {

// The drag source while it lives.
class DragSource {
 public:
  // Starts the script with the point and the URIs as arguments, then blocks until it prints its
  // first line. If the spawn fails, pid_, out_ and ready_ keep their initial values, so the
  // destructor has nothing to end and ready() tells the test to stop.
  DragSource(int x, int y, const std::vector<std::string>& uris) {
    const char* source = g_getenv("LARKBAY_SOURCE_DIR");
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(source ? source : ".") + "/tests/support/drag_source.py",
        std::to_string(x), std::to_string(y)};
    args.insert(args.end(), uris.begin(), uris.end());
    std::vector<char*> argv;
    // The pointers borrow the strings in args, so args must not change between here and the spawn.
    // The list has to end in a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    // G_SPAWN_DO_NOT_REAP_CHILD leaves the child for the destructor's waitpid. Only its standard
    // output is piped back.
    if (!g_spawn_async_with_pipes(nullptr, argv.data(), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid_, nullptr, &out_, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return;
    }
    const std::string line = readLine();
    // Both numbers must be read: "ready 140 120" gives the centre 140, 120. An empty line, as when
    // the script exits early, leaves ready_ false.
    ready_ = std::sscanf(line.c_str(), "ready %d %d", &centre_.first, &centre_.second) == 2;
    EXPECT_TRUE(ready_) << "the drag source did not start: " << line;
  }
  ~DragSource() {
    if (out_ >= 0) close(out_);
    // With no child pid_ is 0, and kill(0, ...) would signal the test's own process group.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    g_spawn_close_pid(pid_);
  }
  bool ready() const { return ready_; }
  std::pair<int, int> centre() const { return centre_; }

 private:
  std::string readLine() {
    std::string line;
    // Reading byte by byte stops right at the newline. End of file or an error ends the line too.
    char c = 0;
    while (read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  GPid pid_ = 0;
  gint out_ = -1;
  bool ready_ = false;
  std::pair<int, int> centre_{0, 0};
};

class ChatDropTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // before its members are used.
    if (IsSkipped()) return;
    if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
    composer::installChatDrop();
    // The handler is taken after installChatDrop and still called by the wrapper, so a drop is
    // both recorded and really handled.
    auto real = chat::chatPageSlots().handleChatPageDrop;
    chat::chatPageSlots().handleChatPageDrop = [this, real](core::Container& c,
                                                            const chat::ChatRef& ref,
                                                            const std::vector<std::string>& paths) {
      dropped_.push_back(paths);
      real(c, ref, paths);
    };
    chat::ChatInfo info = container_->get(chat::chatInfoProvider, "p1")->state();
    info.loading = false;
    info.chatType = proto::CT_P2P;
    container_->get(chat::chatInfoProvider, "p1")->setState(info);
    layout_ = core::makeHolder<app::ChatLayoutNotifier>();
    pageWindow_ = std::make_unique<Gtk::Window>();
    pageWindow_->set_default_size(1000, 700);
    pageWindow_->move(700, 80);
    page_ = Gtk::make_managed<chat::ChatTabPage>(*container_, layout_.get());
    pageWindow_->add(*page_);
    pageWindow_->show_all();
    // Takes the place of the anchor set by the base class, so the dialogs open over this page and
    // openDialogs(*page_) finds them.
    composer::setComposerDialogAnchor(page_);
    // pagePoint() computes from the allocation, so the page must have its final width first.
    testsupport::runLoopUntil([&] { return page_->get_allocated_width() == 1000; });
    testsupport::drainLoop();
  }
  void TearDown() override {
    // page_ is null after a skip. The dialogs go while the page still exists, since the window
    // owns it.
    if (page_) {
      for (auto& d : ui::openDialogs(*page_)) d->pop();
      uitest::settle();
    }
    pageWindow_.reset();
    // The wrapper holds `this`, so it must not outlive the fixture.
    chat::chatPageSlots() = {};
    MediaTest::TearDown();
  }

  // Runs a pointer script in the background and the main loop until it has ended.
  void runPointer(const std::string& script) {
    ASSERT_TRUE(testsupport::runPointerScript(script));
  }

  // Root window coordinates, four fifths across and halfway down. With the origin at 700, 80 and a
  // page of 1000 by 700 that is 1500, 430.
  std::pair<int, int> pagePoint() {
    int x = 0, y = 0;
    pageWindow_->get_window()->get_origin(x, y);
    return {x + page_->get_allocated_width() * 4 / 5, y + page_->get_allocated_height() / 2};
  }

  std::shared_ptr<app::ChatLayoutNotifier> layout_;
  std::unique_ptr<Gtk::Window> pageWindow_;
  chat::ChatTabPage* page_ = nullptr;
  std::vector<std::vector<std::string>> dropped_;
};

TEST_F(ChatDropTest, OnlyLocalFileUrisOfADropReachTheComposer) {
  // The space and the Chinese characters are percent-encoded in the URI, so the path only matches
  // after decoding.
  const std::string png = makeFile("拖入 图.png", 900);
  gchar* uri = g_filename_to_uri(png.c_str(), nullptr, nullptr);
  const std::string local = uri;
  g_free(uri);
  // The wanted URI stands between two that must be left out: a file on another host and a web
  // address.
  DragSource source(40, 80,
                    {"file://otherhost/tmp/remote.png", local, "https://example.com/x.png"});
  ASSERT_TRUE(source.ready());
  runPointer(testsupport::pointerDragScript(source.centre(), pagePoint()));
  // The pointer script may end before the drop's data has come over from the source, so this waits
  // for the handler.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !dropped_.empty(); }));
  EXPECT_EQ(dropped_.at(0), std::vector<std::string>{png});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !ui::openDialogs(*page_).empty(); }));
  auto route = ui::openDialogs(*page_).front();
  EXPECT_NE(uitest::findLabel(*route->content(), "拖入 图.png"), nullptr);
}

}  // namespace
}  // namespace mediatest
