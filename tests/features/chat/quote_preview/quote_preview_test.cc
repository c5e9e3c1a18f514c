/*
 * Checks the small preview of the quoted message that a reply carries: its text, an image or video
 * thumbnail, their sizes and what a tap opens. Each test builds a reply, fills in the quoted
 * part's addresses, makes the widget from it and, where sizes or pictures matter, shows it in the
 * fixture's window and waits for the image to load. Taps end in the fixture's recorders or in a
 * dialog, so no real player starts. The last test writes the previews to picture files in both
 * themes.
 */
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <filesystem>

#include "core/async/manual_clock.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/common/tap_area.h"

namespace {

using chat::QuotedMessagePreview;
using rowstest::RowsTest;

class QuotePreview : public RowsTest {};

// Minutes are not carried into hours, so 3600 seconds read 60:00, and a negative length counts as
// zero. 65 seconds give one minute and a padded 05.
TEST(VideoDuration, MinutesAndTwoDigitSeconds) {
  struct Case {
    std::int64_t seconds;
    const char* text;
  } cases[] = {{0, "0:00"}, {5, "0:05"}, {59, "0:59"}, {65, "1:05"}, {600, "10:00"}, {3600, "60:00"}, {-3, "0:00"}};
  for (const Case& c : cases) EXPECT_EQ(chat::formatVideoDuration(c.seconds), c.text) << c.seconds;
}

// The video address is looked at before the image address, so a reply with both shows just the
// video. For a recalled message the text decides: its addresses are still filled in, yet no
// thumbnail may appear.
TEST_F(QuotePreview, ShowsTheTextAndAtMostOneThumbnail) {
  struct Case {
    const char* name;
    std::string parent, image, video;
    bool showsImage, showsVideo;
  } cases[] = {
      {"recalled quote of an image", "已撤回消息", "https://cdn.test/a.png", "", false, false},
      {"recalled quote of a video", "已撤回消息", "", "https://cdn.test/v.mp4", false, false},
      {"video wins over image", "小明: [视频]", "https://cdn.test/a.png", "https://cdn.test/v.mp4",
       false, true},
      {"image", "小明: [图片]", "https://cdn.test/a.png", "", true, false},
      {"text only", "小明: 你好", "", "", false, false},
  };
  for (const Case& c : cases) {
    core::MessageItem m = reply(c.parent);
    m.content.set_parentimgurl(c.image);
    m.content.set_parentvideourl(c.video);
    QuotedMessagePreview quote(m);
    EXPECT_EQ(quote.text().get_text(), c.parent) << c.name;
    EXPECT_EQ(quote.image() != nullptr, c.showsImage) << c.name;
    EXPECT_EQ(quote.video() != nullptr, c.showsVideo) << c.name;
    // The label is one child and each flag adds 0 or 1, so a text-only quote has one child and an
    // image or video quote has two. This also catches an empty placeholder left in the box.
    EXPECT_EQ(quote.get_children().size(), 1u + c.showsImage + c.showsVideo) << c.name;
  }
}

TEST_F(QuotePreview, ALongQuoteEndsInAnEllipsisOnItsFourthLine) {
  std::string text = "小明: ";
  // 40 rounds of 11 characters and the 4 of the prefix make 444, under the cut checked further
  // down, so here the line limit alone does the shortening.
  for (int i = 0; i < 40; ++i) text += "这是一段很长的引用文字";
  QuotedMessagePreview quote(reply(text));
  // Line count and ellipsis depend on the width the label was given, so the quote must be shown
  // before its layout is read.
  show(quote);
  auto layout = quote.text().get_layout();
  EXPECT_TRUE(layout->is_ellipsized());
  EXPECT_EQ(layout->get_line_count(), 4);

  // A quote of a million characters lays out only its start, still cut on the fourth line.
  std::string huge = "小明: ";
  for (int i = 0; i < 100000; ++i) huge += "一二三四五六七八九十";
  QuotedMessagePreview hugeQuote(reply(huge));
  show(hugeQuote);
  // Glib::ustring counts characters, while std::string would count bytes, three for each of these
  // Chinese characters. The limit below is therefore in characters.
  const Glib::ustring shown = hugeQuote.text().get_text();
  EXPECT_LE(shown.size(), 1001u);
  EXPECT_EQ(shown.substr(0, 10), Glib::ustring(huge).substr(0, 10));
  EXPECT_TRUE(hugeQuote.text().get_layout()->is_ellipsized());
  EXPECT_EQ(hugeQuote.text().get_layout()->get_line_count(), 4);

  // The opposite case: a quote that fits must not get an ellipsis.
  QuotedMessagePreview shortQuote(reply("小明: 好的"));
  show(shortQuote);
  EXPECT_FALSE(shortQuote.text().get_layout()->is_ellipsized());
}

TEST_F(QuotePreview, AVideoShowsItsFirstFrameWithThePlayBadgeAndOpensOnTap) {
  // The server answers the video's address with a PNG, because the preview asks that address for a
  // still frame and never decodes a video. Its 420 x 236 pixels set the proportions checked below.
  images_->serve("clip.mp4", uitest::pngBytes(420, 236, 0xFF3366CC));
  // The address already has a query, so the frame command has to be joined with & and not with a
  // second question mark.
  const std::string url = images_->url("clip.mp4") + "?token=7";
  core::MessageItem m = reply("小明: [视频]");
  m.content.set_parentvideourl(url);
  m.content.set_parentvideoduration(65);
  QuotedMessagePreview quote(m);
  show(quote);
  chat::VideoThumbnail& video = *quote.video();
  ASSERT_FALSE(video.showsLoadingAnimation());
  // loaded() also returns true for a failed image, so the phase is checked separately after it.
  ASSERT_TRUE(loaded(*video.frame()));
  uitest::settle();
  EXPECT_EQ(video.frame()->phase(), ui::CachedNetworkImage::Phase::shown);
  const auto requests = images_->requestsTo("clip.mp4");
  ASSERT_EQ(requests.size(), 1u);
  // The earlier parameter stays; the frame command is added as a name without value.
  EXPECT_EQ(requests[0].query, "token=7&vframe%2Fjpg%2Foffset%2F0%2Fw%2F420");
  EXPECT_EQ(video.durationText(), "1:05");
  EXPECT_NE(uitest::findLabel(video, "1:05"), nullptr);
  // 420 x 236 kept in proportion inside 320 x 88.
  EXPECT_EQ(video.frame()->get_allocated_height(), 88)
      << video.frame()->image().width << "x" << video.frame()->image().height;
  // The height is the tighter limit: 88 / 236 is about 0.373, against 320 / 420 at about 0.762.
  // The width becomes 420 x 88 / 236 = 156.6, rounded to 157.
  EXPECT_EQ(video.frame()->get_allocated_width(), 157);

  auto* tap = dynamic_cast<ui::TapArea*>(uitest::findWidget(
      video, [](Gtk::Widget& w) { return dynamic_cast<ui::TapArea*>(&w) != nullptr; }));
  ASSERT_NE(tap, nullptr);
  const auto a = tap->get_allocation();
  uitest::clickAt(*tap, a.get_width() / 2.0, a.get_height() / 2.0);
  // The player gets the video's own address, without the frame command that was added for the
  // thumbnail.
  EXPECT_EQ(opened_, std::vector<std::string>{"video " + url});
}

TEST_F(QuotePreview, AVideoOffTheWebShowsTheLoadingAnimationAndOpensOnlyForOwnReplies) {
  core::MessageItem m = reply("我: [视频]");
  m.content.set_parentvideourl("/home/me/Videos/clip.mp4");
  m.content.set_parentvideoduration(0);
  // The same message is shown twice and differs only in the flag that says it was sent from this
  // device. The thumbnail looks the same both times; only the result of activating it changes.
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "sent from this device" : "received");
    // The recorder belongs to the fixture and would carry entries from one round into the next.
    opened_.clear();
    auto* quote = Gtk::make_managed<QuotedMessagePreview>(m, own);
    show(*quote);
    chat::VideoThumbnail& video = *quote->video();
    EXPECT_TRUE(video.showsLoadingAnimation());
    // The app's own loading animation, playing.
    auto* loading = dynamic_cast<Gtk::Image*>(uitest::findByClass(video, "loading-animation"));
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->get_storage_type(), Gtk::IMAGE_ANIMATION);
    EXPECT_FALSE(loading->get_animation()->is_static_image());
    EXPECT_EQ(loading->get_animation()->get_width(), 24);
    EXPECT_TRUE(loading->get_mapped());
    EXPECT_EQ(video.durationText(), "0:00");
    video.activate();
    // A received message's local path is never handed to the player.
    const std::vector<std::string> expected =
        own ? std::vector<std::string>{"video /home/me/Videos/clip.mp4"}
            : std::vector<std::string>{};
    EXPECT_EQ(opened_, expected);
  }
}

TEST_F(QuotePreview, AnImageIs44HighAtMost200WideAndOpensTheViewer) {
  // The two shapes meet different limits. At a height of 44 the wide one would need 440 and is
  // held to 200, while the narrow one needs 60 x 44 / 120 = 22 and keeps its proportions.
  const std::string wide = servePng("wide", 1000, 100, 0xFF22AA44);
  const std::string narrow = servePng("narrow", 60, 120, 0xFFAA2244);
  core::MessageItem m = reply("小红: [图片]");
  m.content.set_parentimgurl(wide);
  QuotedMessagePreview quote(m);
  core::MessageItem n = reply("小红: [图片]");
  n.content.set_parentimgurl(narrow);
  QuotedMessagePreview quote2(n);
  // Both quotes share one box because the test window shows one content widget at a time, and both
  // need a real allocation.
  Gtk::Box both(Gtk::ORIENTATION_VERTICAL);
  both.pack_start(quote, Gtk::PACK_SHRINK);
  both.pack_start(quote2, Gtk::PACK_SHRINK);
  show(both);
  auto* image = dynamic_cast<ui::CachedNetworkImage*>(quote.image()->get_child());
  auto* image2 = dynamic_cast<ui::CachedNetworkImage*>(quote2.image()->get_child());
  ASSERT_TRUE(loaded(*image) && loaded(*image2));
  uitest::settle();
  EXPECT_EQ(image->get_allocated_height(), 44);
  EXPECT_EQ(image->get_allocated_width(), 200);
  EXPECT_EQ(image2->get_allocated_height(), 44)
      << static_cast<int>(image2->phase()) << " " << image2->image().width;
  EXPECT_EQ(image2->get_allocated_width(), 22);

  quote.image()->activate();
  uitest::settle();
  // An image opens as a dialog on the window itself and not through a row slot, so the recorder
  // stays empty.
  EXPECT_EQ(ui::openDialogs(window_->window()).size(), 1u);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(QuotePreview, TheLocateEntryAsksTheListForTheQuotedMessage) {
  core::MessageItem m = reply("小明: 你好");
  // Another menu entry goes through the same function first; the single event counted below shows
  // that it asks for no locate.
  chat::onQuoteMenuSelected("复制", m);
  chat::onQuoteMenuSelected(chat::kLocateQuoteTitle, m);
  testsupport::drainLoop();
  ASSERT_EQ(located_.size(), 1u);
  // The request names m1, the quoted message, and not the reply m2. Index -1 stands for an unknown
  // position, so the message is looked up by its id.
  EXPECT_EQ(located_[0], (core::MsgLocationEvent{.index = -1, .msgId = "m1"}));
}

// A reply with an image quote, one with a video quote and one whose video is not on the web
// yet (the loading animation), in both themes.
TEST_F(QuotePreview, Screenshots) {
  const std::string image = servePng("photo", 300, 200, 0xFF4F9D69);
  images_->serve("movie.mp4", uitest::pngBytes(420, 236, 0xFF35618F));
  // copy_file does not create missing folders, so the target folder is made beforehand.
  std::filesystem::create_directories("/work/screenshots/chat");
  // With the manual clock the fade-in moves only when the test advances it, so the pictures are
  // taken after it has ended and not halfway.
  core::ScopedManualClock clock;
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is chosen before the widgets are built, and each round builds a new page for its
    // theme.
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    core::MessageItem a = reply("小红: 看看这张照片，是上周去湖边拍的");
    a.content.set_parentimgurl(image);
    core::MessageItem b = reply("小明: [视频]");
    b.content.set_parentvideourl(images_->url("movie.mp4"));
    b.content.set_parentvideoduration(65);
    Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 12);
    page.set_border_width(16);
    core::MessageItem c = reply("小明: [视频]");
    c.content.set_parentvideourl("/tmp/upload/movie.mp4");
    auto* qa = Gtk::make_managed<QuotedMessagePreview>(a);
    auto* qb = Gtk::make_managed<QuotedMessagePreview>(b);
    auto* qc = Gtk::make_managed<QuotedMessagePreview>(c);
    page.pack_start(*qa, Gtk::PACK_SHRINK);
    page.pack_start(*qb, Gtk::PACK_SHRINK);
    page.pack_start(*qc, Gtk::PACK_SHRINK);
    page.show_all();
    show(page);
    // The first two quotes have pictures to wait for. The third has a local path and shows the
    // loading animation, so there is no frame to load.
    ASSERT_TRUE(loaded(*dynamic_cast<ui::CachedNetworkImage*>(qa->image()->get_child())));
    ASSERT_TRUE(loaded(*qb->video()->frame()));
    clock.advance(std::chrono::seconds(2));  // past the fade-in
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(page, "chat/quote_" + theme, ui::palette().background);
    // Without overwrite_existing a second run would throw, since the file from the run before is
    // still there.
    std::filesystem::copy_file(path, "/work/screenshots/chat/quote_preview_" + theme + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
