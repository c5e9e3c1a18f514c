// Long Markdown and HTML bodies: parsed off the main loop, built block by block as they come
// into view, and selectable across blocks.
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "tests/ui/text/snapshot.h"
#include "ui/text/block_selection.h"
#include "ui/text/html_view.h"
#include "ui/text/lazy_blocks.h"
#include "ui/text/markdown_parse.h"
#include "ui/text/markdown_view.h"

namespace {

constexpr int kLongWidth = 560;
constexpr int kLongHeight = 400;
// Rounds of the main loop while the worker parses (each waits for the next event).
constexpr int kMaxParseRounds = 100000;

std::string longMarkdown() {
  std::string text;
  for (int n = 1; text.size() < 2 * ui::kLongRichTextBytes; ++n) {
    const std::string i = std::to_string(n);
    text += "## 标题 " + i + " Heading\n\n第 " + i + " 段文字 with [a link](https://example.com/" +
            i + ") 和更多内容。\n\n```\ncode " + i + "\n```\n\n- 项目 " + i + "\n\n";
  }
  return text;
}

template <class Body>
void waitReady(Body& body) {
  for (int i = 0; i < kMaxParseRounds && !body.ready(); ++i)
    g_main_context_iteration(nullptr, TRUE);
}

Gtk::Label* labelStartingWith(Gtk::Widget& root, const std::string& prefix) {
  Gtk::Label* found = nullptr;
  testsupport::forEachWidget(root, [&](Gtk::Widget& w) {
    auto* l = dynamic_cast<Gtk::Label*>(&w);
    if (!found && l && l->get_text().raw().rfind(prefix, 0) == 0) found = l;
  });
  return found;
}

// The input window a selectable label keeps over itself.
GdkWindow* inputWindow(Gtk::Label& label) {
  for (GList* l = gdk_window_peek_children(label.get_window()->gobj()); l; l = l->next) {
    gpointer owner = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(l->data), &owner);
    if (owner == label.gobj()) return GDK_WINDOW(l->data);
  }
  return nullptr;
}

void sendPointer(Gtk::Label& label, GdkEventType type, double x, double y) {
  GdkEvent* ev = gdk_event_new(type);
  GdkWindow* window = inputWindow(label);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (type == GDK_MOTION_NOTIFY) {
    ev->motion.window = GDK_WINDOW(g_object_ref(window));
    ev->motion.send_event = TRUE;
    ev->motion.time = GDK_CURRENT_TIME;
    ev->motion.x = x;
    ev->motion.y = y;
    ev->motion.state = GDK_BUTTON1_MASK;
  } else {
    ev->button.window = GDK_WINDOW(g_object_ref(window));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = x;
    ev->button.y = y;
    ev->button.button = 1;
    if (type == GDK_BUTTON_RELEASE) ev->button.state = GDK_BUTTON1_MASK;
  }
  gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
  gtk_main_do_event(ev);
  gdk_event_free(ev);
  testsupport::drainLoop();
}

class LongBody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    window_.set_default_size(kLongWidth, kLongHeight);
    scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    window_.add(scroller_);
    window_.show_all();
  }
  void settle() { testsupport::layoutNow(window_); }

  Gtk::Window window_;
  Gtk::ScrolledWindow scroller_;
};

TEST_F(LongBody, ParsesOffTheLoopAndBuildsTheBlocksAsTheyComeIntoView) {
  const std::string text = longMarkdown();
  auto* body = Gtk::make_managed<ui::MarkdownBody>(text, false);
  EXPECT_FALSE(body->ready());  // the worker has it
  EXPECT_TRUE(body->get_children().empty());
  scroller_.add(*body);
  waitReady(*body);
  ASSERT_TRUE(body->ready());
  settle();
  EXPECT_EQ(body->document().blocks.size(),
            ui::parseMarkdown(text, ui::appMarkdownConfig(false)).blocks.size());
  ui::LazyBlocks* blocks = body->lazyBlocks();
  ASSERT_NE(blocks, nullptr);
  EXPECT_NE(labelStartingWith(*body, "标题 1 Heading"), nullptr);
  const size_t builtAtTop = blocks->builtCount();
  EXPECT_GT(builtAtTop, 0u);
  EXPECT_LT(builtAtTop, blocks->blockCount() / 2);
  EXPECT_EQ(blocks->blockWidget(blocks->blockCount() - 1), nullptr);

  // Scrolled to the end (which moves while the blocks there are measured), the last block
  // is built and the ones at the top stay.
  auto adj = scroller_.get_vadjustment();
  for (int i = 0; i < 10; ++i) {
    adj->set_value(adj->get_upper() - adj->get_page_size());
    settle();
  }
  EXPECT_NE(blocks->blockWidget(blocks->blockCount() - 1), nullptr);
  EXPECT_NE(blocks->blockWidget(0), nullptr);
  EXPECT_LT(blocks->builtCount(), blocks->blockCount());
}

TEST_F(LongBody, ADragAcrossTwoBlocksSelectsAndCopiesBothWhole) {
  auto* body = Gtk::make_managed<ui::MarkdownBody>(longMarkdown(), false);
  scroller_.add(*body);
  waitReady(*body);
  settle();
  Gtk::Label* heading = labelStartingWith(*body, "标题 2 Heading");
  Gtk::Label* paragraph = labelStartingWith(*body, "第 2 段文字");
  ASSERT_NE(heading, nullptr);
  ASSERT_NE(paragraph, nullptr);
  ASSERT_NE(inputWindow(*heading), nullptr);
  int px = 0, py = 0;
  paragraph->translate_coordinates(*heading, paragraph->get_allocated_width() - 1,
                                   paragraph->get_allocated_height() - 2, px, py);

  sendPointer(*heading, GDK_BUTTON_PRESS, 0, 1);
  sendPointer(*heading, GDK_MOTION_NOTIFY, px / 2.0, py / 2.0);
  sendPointer(*heading, GDK_MOTION_NOTIFY, px, py);
  sendPointer(*heading, GDK_BUTTON_RELEASE, px, py);
  EXPECT_TRUE(body->selection().spansLabels());
  const std::string whole = heading->get_text().raw() + "\n" + paragraph->get_text().raw();
  EXPECT_EQ(body->selection().selectedText(), whole);

  g_signal_emit_by_name(heading->gobj(), "copy-clipboard");
  EXPECT_EQ(Gtk::Clipboard::get()->wait_for_text().raw(), whole);

  // A new press inside one label starts over: the other block lets its part go.
  sendPointer(*paragraph, GDK_BUTTON_PRESS, 1, 1);
  sendPointer(*paragraph, GDK_BUTTON_RELEASE, 1, 1);
  int from = 0, to = 0;
  EXPECT_FALSE(heading->get_selection_bounds(from, to));
  EXPECT_FALSE(body->selection().spansLabels());
}

TEST_F(LongBody, LongHtmlIsParsedOffTheLoopToo) {
  std::string html;
  for (int n = 0; html.size() < 2 * ui::kLongRichTextBytes; ++n) {
    html += "<h2>节 " + std::to_string(n) + "</h2><p>段落 <b>加粗</b> <a href=\"https://a.cn/" +
            std::to_string(n) + "\">链接</a></p>";
  }
  auto* view = Gtk::make_managed<ui::HtmlView>(html, false);
  EXPECT_FALSE(view->ready());
  scroller_.add(*view);
  waitReady(*view);
  ASSERT_TRUE(view->ready());
  EXPECT_FALSE(view->failed());
  settle();
  ASSERT_NE(view->lazyBlocks(), nullptr);
  EXPECT_NE(labelStartingWith(*view, "节 0"), nullptr);
  EXPECT_LT(view->lazyBlocks()->builtCount(), view->lazyBlocks()->blockCount());
}

TEST_F(LongBody, ScreenshotOfTheFirstScreen) {
  auto* body = Gtk::make_managed<ui::MarkdownBody>(longMarkdown(), false);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*body);
  waitReady(*body);
  const std::string path =
      testsupport::snapshot(*scroller, "markdown_long_first_screen", kLongWidth, kLongHeight);
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS));
}

}  // namespace
