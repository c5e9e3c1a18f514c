/*
 * Tests tip rows, the notice for unknown content, the post preview and the post card around it.
 * Small widgets are inspected right after construction, while sizes, fades and colours are read
 * after the fixture has shown them in a window. The card tests also use the container's providers:
 * the current chat decides whether a card is built at all, and the cover providers record what its
 * detail link opened. The last test reads pixels back and compares them with the palette of each
 * theme.
 */
#include <gtkmm/label.h>

#include "app/nav/nav_state.h"
#include "features/chat/views/post_content_preview.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "features/chat/views/tip_row.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/common/draw.h"
#include "ui/common/tap_area.h"
#include "ui/format/dates.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace {

using chat::PostContentPreview;

class TipAndPost : public rowstest::RowsTest {
 protected:
  core::MessageItem tip(const std::string& text) {
    core::MessageItem m;
    m.msgId = "t1";
    m.contentType = proto::CONTENT_TYPE_TIP;
    m.sendTime = 1700000000;
    m.content.set_text(text);
    return m;
  }
  // One repeat is 18 characters without a line break, so the number of lines follows from wrapping
  // at the given width alone.
  std::string longText(int repeats) {
    std::string s;
    for (int i = 0; i < repeats; ++i) s += "这是一篇很长的文章，正文一直写下去。";
    return s;
  }
};

TEST_F(TipAndPost, ATipIsACentredBoxOfItsTimeAndText) {
  // Much wider than the 500 a tip may take, so the limit and the centring both show.
  window_ = std::make_unique<uitest::TestWindow>(900, 300);
  chat::TipRow row(tip("小明 撤回了一条消息" + longText(4)));
  show(row);
  EXPECT_EQ(row.msgId(), "t1");
  // Compared with the formatter's own answer, since the text depends on the time zone and on the
  // current date.
  EXPECT_EQ(row.timeLine().get_text(), ui::formatMessageTime(1700000000));
  EXPECT_EQ(row.get_margin_top(), 20);
  const auto box = uitest::findByClass(row, "chat-tip")->get_allocation();
  EXPECT_LE(box.get_width(), 500);
  EXPECT_GT(box.get_width(), 400);  // a long tip uses the width it may
  // Centred between the side margins.
  const int left = box.get_x() - 30, right = 900 - 30 - (box.get_x() + box.get_width());
  // The row keeps 30 free at each side. A box 500 wide at x 200 has 200 - 30 = 170 on the left and
  // 900 - 30 - 700 = 170 on the right; one pixel is allowed for an odd remainder.
  EXPECT_NEAR(left, right, 1);

  chat::TipRow empty(tip(""));
  // Without text the time line still shows, and the text line is hidden so that it takes no room.
  show(empty);
  EXPECT_TRUE(empty.timeLine().get_mapped());
  EXPECT_FALSE(empty.textLine().get_visible());
}

TEST_F(TipAndPost, UnknownContentShowsTheUpgradeNotice) {
  auto* notice = dynamic_cast<Gtk::Label*>(chat::buildUnsupportedContent());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->get_text(), "[版本过低，升级客户端查看消息]");
  EXPECT_EQ(notice->get_margin_start(), 10);
  EXPECT_EQ(notice->get_margin_bottom(), 10);
  delete notice;
}

// The type is a string: 1 is plain text, 2 Markdown, 3 a title without a body, 4 HTML. An unknown
// type such as 5, and an empty one, show a notice in place of the body.
TEST_F(TipAndPost, ThePreviewDrawsTheBodyByItsFormat) {
  struct Case {
    std::string type;
    // Gets null when there is no body. dynamic_cast passes null through, so a body missing by
    // mistake fails the check without a crash.
    std::function<bool(Gtk::Widget*)> body;
  } cases[] = {
      {"1",
       [](Gtk::Widget* w) {
         auto* l = dynamic_cast<Gtk::Label*>(w);
         // The asterisks must survive: type 1 is not run through Markdown.
         return l && l->get_text() == "正文 *不是* Markdown" && l->get_selectable();
       }},
      {"2", [](Gtk::Widget* w) { return dynamic_cast<ui::MarkdownBody*>(w) != nullptr; }},
      {"3", [](Gtk::Widget* w) { return w == nullptr; }},
      {"4", [](Gtk::Widget* w) { return dynamic_cast<ui::HtmlView*>(w) != nullptr; }},
      {"5",
       [](Gtk::Widget* w) {
         auto* l = dynamic_cast<Gtk::Label*>(w);
         return l && l->get_text() == "版本过旧，不支持文章格式。";
       }},
      {"",
       [](Gtk::Widget* w) {
         auto* l = dynamic_cast<Gtk::Label*>(w);
         return l && l->get_text() == "版本过旧，不支持文章格式。";
       }},
  };
  for (const Case& c : cases) {
    PostContentPreview preview("正文 *不是* Markdown", "标题", c.type);
    EXPECT_EQ(preview.title().get_text(), "标题") << c.type;
    EXPECT_TRUE(c.body(preview.body())) << "type '" << c.type << "'";
  }
}

TEST_F(TipAndPost, ALongBodyIsCutAt200WithAFadeAndAShortOneIsNot) {
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  auto* shortPost = Gtk::make_managed<PostContentPreview>("短短的正文", "标题", "1");
  auto* longPost = Gtk::make_managed<PostContentPreview>(longText(60), "标题", "1");
  // Both posts ask for the same width, so the length of the text is what sets their heights apart.
  shortPost->set_size_request(300, -1);
  longPost->set_size_request(300, -1);
  page.pack_start(*shortPost, Gtk::PACK_SHRINK);
  page.pack_start(*longPost, Gtk::PACK_SHRINK);
  show(page);
  // The preview decides about the fade after layout. Until that has happened, overflowing() says
  // nothing about the text.
  ASSERT_TRUE(shortPost->overflowChecked() && longPost->overflowChecked());
  EXPECT_FALSE(shortPost->overflowing());
  EXPECT_LT(shortPost->get_allocated_height(), 100);
  EXPECT_TRUE(longPost->overflowing());
  EXPECT_EQ(longPost->get_allocated_height(), 200);
  auto* fade = uitest::findByClass(*longPost, "post-preview-fade");
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->get_mapped());
  EXPECT_EQ(fade->get_allocated_height(), 30);
  int fx = 0, fy = 0;
  // Turns the fade's own origin into coordinates of the preview: a strip 30 high must start at 170
  // to end at the cut at 200.
  fade->translate_coordinates(*longPost, 0, 0, fx, fy);
  EXPECT_EQ(fy + 30, 200);  // over the bottom edge
  // The short preview contains the fade widget as well, but does not map it.
  EXPECT_FALSE(uitest::findByClass(*shortPost, "post-preview-fade")->get_mapped());

  // Decided once: growing the short one afterwards brings no fade.
  shortPost->set_size_request(40, -1);
  uitest::settle();
  EXPECT_FALSE(shortPost->overflowing());
}

TEST_F(TipAndPost, ALongTitleEndsInAnEllipsisOnItsSecondLine) {
  // Type 3 leaves the body out, so the title stands alone. Its 90 characters need more than two
  // lines at a width of 300.
  PostContentPreview preview("", longText(5), "3");
  preview.set_size_request(300, -1);
  show(preview);
  EXPECT_EQ(preview.body(), nullptr);
  EXPECT_TRUE(preview.title().get_layout()->is_ellipsized());
  EXPECT_EQ(preview.title().get_layout()->get_line_count(), 2);
}

// The whole string must be a number that fits. "12a" and "4.5" have a rest after the digits, " 7"
// starts with a blank that many parsers would skip, and the twenty nines exceed the 64-bit range.
TEST_F(TipAndPost, TheDetailLinkOpensThePostPageOnlyForAWholeNumber) {
  struct Case {
    std::string postId;
    bool opens;
  } cases[] = {{"42", true},   {"", false},   {"12a", false},
               {"4.5", false}, {" 7", false}, {"99999999999999999999", false}};
  for (const Case& c : cases) {
    auto cover = container_->get(app::homeCoverProvider);
    auto args = container_->get(app::homeCoverArgsProvider);
    // Reset in each turn, or the page opened for "42" would still be there when the cases that
    // must open nothing are checked.
    cover->set(app::HomeCover::none);
    args->set(app::CoverArgs::object());
    core::MessageItem m;
    m.msgId = "p1";
    Gtk::Widget* card = chat::buildPostCard(*container_, "正文", "文章标题", "1", c.postId, m);
    show(*card);
    auto* link = dynamic_cast<ui::TapArea*>(
        uitest::findWidget(*card, [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w); }));
    ASSERT_NE(link, nullptr) << c.postId;
    EXPECT_NE(uitest::findLabel(*link, "查看详情"), nullptr);
    const auto a = link->get_allocation();
    // A real click at the middle of the link, which is why the card has to be shown and have its
    // allocation first.
    uitest::clickAt(*link, a.get_width() / 2.0, a.get_height() / 2.0);
    EXPECT_EQ(cover->get() == app::HomeCover::post, c.opens) << c.postId;
    if (c.opens) {
      // The argument is the number 42, not the string the card was given.
      EXPECT_EQ(args->get(), (app::CoverArgs{{"postId", 42}}));
    }
    window_->window().remove();
  }
}

TEST_F(TipAndPost, ACardIsAtMost360WideAndEmptyWithoutAnOpenChat) {
  // Leaves far more room than 360, so the card's width comes from its own limit and not from the
  // window.
  window_ = std::make_unique<uitest::TestWindow>(900, 600);
  core::MessageItem m;
  Gtk::Widget* card = chat::buildPostCard(*container_, longText(20), longText(3), "1", "1", m);
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  page.pack_start(*card, Gtk::PACK_SHRINK);
  show(page);
  EXPECT_EQ(card->get_allocated_width(), 360);
  EXPECT_EQ(card->get_margin_top(), 4);

  container_->get(conversations::currentChatProvider)->setState(nullptr);
  Gtk::Widget* none = chat::buildPostCard(*container_, "正文", "标题", "1", "1", m);
  EXPECT_EQ(dynamic_cast<chat::PostCard*>(none), nullptr);
  // Without an open chat the caller still gets a container it can pack, with nothing in it.
  EXPECT_EQ(dynamic_cast<Gtk::Container*>(none)->get_children().size(), 0u);
  delete none;
}

// The quote box, the tip, the card and the label on a video frame are filled with the
// palette's own slots in each theme, never the page colour or a fixed grey.
TEST_F(TipAndPost, QuoteTipCardAndLabelTakeTheirPaletteSlotsInBothThemes) {
  window_ = std::make_unique<uitest::TestWindow>(900, 700);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    SCOPED_TRACE(mode == ui::ChatThemeMode::dark ? "dark" : "light");
    uitest::usePalette(mode);
    // Taken after the switch, so that the expected fills are those of the theme being drawn.
    const ui::AppPalette& p = ui::palette();
    Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 8);
    core::MessageItem quoted = reply("小明: 周六几点集合？");
    page.pack_start(*Gtk::make_managed<chat::QuotedMessagePreview>(quoted), Gtk::PACK_SHRINK);
    page.pack_start(*chat::buildTipRow(tip("小明 邀请 小红 加入了群聊")), Gtk::PACK_SHRINK);
    core::MessageItem m;
    page.pack_start(*chat::buildPostCard(*container_, "正文", "标题", "1", "1", m),
                    Gtk::PACK_SHRINK);
    auto* video = Gtk::make_managed<chat::VideoThumbnail>("https://cdn.test/v.mp4", 65, nullptr);
    page.pack_start(*video, Gtk::PACK_SHRINK);
    show(page);
    struct Case {
      const char* cssClass;
      ui::Argb fill;
    } cases[] = {{"quoted-message", p.quoteBackground},
                 {"chat-tip", p.tipBackground},
                 {"post-card", p.cardBackground},
                 {"quote-video-duration", p.labelBackground}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.cssClass);
      Gtk::Widget* box = uitest::findByClass(page, c.cssClass);
      ASSERT_NE(box, nullptr);
      // The left edge halfway down: inside the rounded corners and before any text.
      const ui::Argb under = 0xFF000000 | (p.background & 0x00FFFFFF);
      // A slot may be translucent, so its colour is mixed over the opaque page colour by its
      // alpha. Half-transparent black on a white page, for example, is expected as a middle grey.
      const ui::Argb expected = ui::mixArgb(under, c.fill | 0xFF000000, ui::alphaOf(c.fill));
      const ui::Argb got = uitest::pixelAt(*box, 1, box->get_allocated_height() / 2, under);
      // Compares blue, green and red one by one and leaves alpha out. The tolerance of 2 absorbs
      // rounding in the blending.
      for (int shift : {0, 8, 16}) {
        EXPECT_NEAR(int((got >> shift) & 0xFF), int((expected >> shift) & 0xFF), 2)
            << std::hex << got << " " << expected;
      }
    }
    window_->window().remove();
  }
  // The palette is shared by the whole process, so later tests get the light one back.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
