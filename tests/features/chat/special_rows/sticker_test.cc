/*
 * Tests sticker rows: the size of the placeholder, the choice between still and animated views,
 * loading and failure, taps, and replies with their quote. The fixture makes a message and hands
 * it to chat::buildStickerMessage in the way a row would be built, and the tests then look into
 * the widget tree that comes back. Taps and quote menus are judged by what they leave in opened_
 * and located_, which the base fixture provides. Tests that depend on sizes or phases show the row
 * first and run the main loop, since neither is settled at construction.
 */
#include <cstdint>

#include "app/menus/context_menu_region.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "features/chat/views/sticker_row.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/tap_area.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace {

using chat::StickerSize;

class Stickers : public rowstest::RowsTest {
 protected:
  // A left-hand sticker that belongs to no pack and quotes nothing; tests add those fields. The
  // expression id 77 comes back in the tap test.
  core::MessageItem sticker(const std::string& url, int w, int h) {
    core::MessageItem m;
    m.msgId = "s1";
    m.position = "left";
    m.contentType = proto::CONTENT_TYPE_EXPRESSION;
    m.content.set_imageurl(url);
    m.content.set_imagewidth(w);
    m.content.set_imageheight(h);
    m.content.set_expressionid("77");
    return m;
  }
  Gtk::Widget* build(const core::MessageItem& m) {
    return chat::buildStickerMessage(*container_, m.content.imageurl(), m.position, m.content,
                                     m.content.imagewidth(), m.content.imageheight(), m);
  }
};

// Width and height follow different limits. The height is scaled as if the picture were 200 wide,
// so 400 x 300 gives 300 * 200 / 400 = 150, while the width is cut to the box: 200 for an animated
// sticker, 180 for a still one. Up to a width of 200 the height is kept, as 200 x 80 becoming 180
// x 80 shows.
TEST(StickerPlaceholder, WidthUpTo200AndTheBoxHeightScaledFrom200On) {
  struct Case {
    // 64 bits, as the last rows need them: 9000000000000000000 * 200 does not fit even there and
    // must still end at the height cap, while 400 * 200 / INT64_MAX rounds down to 0.
    std::int64_t w, h;
    int box;
    StickerSize size;
  } cases[] = {
      {400, 300, chat::kAnimatedStickerMaxWidth, {200, 150}},  // animated
      {150, 100, chat::kStickerMaxWidth, {150, 100}},
      {400, 300, chat::kStickerMaxWidth, {180, 150}},
      {200, 80, chat::kStickerMaxWidth, {180, 80}},
      {0, 120, chat::kStickerMaxWidth, {0, 120}},
      // Sizes no sticker has: the height stays within its cap, never negative.
      {10, 3000000000, chat::kStickerMaxWidth, {10, chat::kStickerPlaceholderMaxHeight}},
      {300, 9000000000000000000, chat::kStickerMaxWidth, {180, chat::kStickerPlaceholderMaxHeight}},
      {INT64_MAX, 400, chat::kStickerMaxWidth, {180, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chat::stickerPlaceholderSize(c.w, c.h, c.box), c.size) << c.w << "x" << c.h;
  }
}

TEST_F(Stickers, OnlyALowerCaseTgsEndingIsAnimated) {
  // An animated sticker is a TgsStickerView inside a MaxSizeBin capped at the animated width. The
  // type of the outer widget is tested first, so another kind of widget simply answers false.
  auto animated = [](Gtk::Widget* w) {
    auto* cap = dynamic_cast<ui::MaxSizeBin*>(w);
    return cap && dynamic_cast<ui::TgsStickerView*>(cap->get_child()) != nullptr &&
           cap->maxWidth() == chat::kAnimatedStickerMaxWidth;
  };
  Gtk::Widget* tgs = chat::buildStickerImage("https://cdn.test/s/a.tgs", 400, 300);
  Gtk::Widget* upper = chat::buildStickerImage("https://cdn.test/s/a.TGS", 400, 300);
  Gtk::Widget* empty = chat::buildStickerImage("", 400, 300);
  EXPECT_TRUE(animated(tgs));
  EXPECT_FALSE(animated(upper));
  EXPECT_NE(dynamic_cast<chat::CappedImage*>(upper), nullptr);
  EXPECT_EQ(dynamic_cast<ui::CachedNetworkImage*>(empty), nullptr);
  // These widgets were never put into a container, so the test frees them itself.
  for (auto* w : {tgs, upper, empty}) delete w;
}

TEST_F(Stickers, AStickerLoadsBehindItsPlaceholderAndTakesItsProportionsOrShowsItsMarkOnFailure) {
  // The delay keeps the picture in its loading phase long enough for the placeholder to be
  // measured.
  const std::string slow = servePng("big", 400, 300, 0xFFE08A2E, /*delayMs=*/400);
  const std::string missing = images_->url("gone.png");
  Gtk::Box page(Gtk::ORIENTATION_VERTICAL);
  auto* loading = build(sticker(slow, 400, 300));
  auto* failing = build(sticker(missing, 150, 100));
  page.pack_start(*loading, Gtk::PACK_SHRINK);
  page.pack_start(*failing, Gtk::PACK_SHRINK);
  show(page);
  // The search uses the pointer from the callback as a yes or no and returns a plain widget, hence
  // the second cast.
  auto image = [](Gtk::Widget* row) {
    return dynamic_cast<chat::CappedImage*>(uitest::findWidget(
        *row, [](Gtk::Widget& w) { return dynamic_cast<chat::CappedImage*>(&w); }));
  };
  chat::CappedImage* big = image(loading);
  chat::CappedImage* gone = image(failing);
  ASSERT_TRUE(big && gone);
  // Must hold before the sizes are read, or they would be those of the finished picture.
  ASSERT_EQ(big->phase(), ui::CachedNetworkImage::Phase::loading);
  EXPECT_EQ(big->get_allocated_width(), 180);
  EXPECT_EQ(big->get_allocated_height(), 150);

  // Waits for the end of both downloads. A failed one counts as ended, as the phase of gone
  // confirms below.
  ASSERT_TRUE(loaded(*big) && loaded(*gone));
  uitest::settle();
  EXPECT_EQ(big->phase(), ui::CachedNetworkImage::Phase::shown);
  // The row loses 15 pixels of height here: the placeholder's 150 was scaled from a width of 200,
  // the picture's height comes from its real width, 180 * 300 / 400 = 135.
  EXPECT_EQ(big->get_allocated_width(), 180);
  EXPECT_EQ(big->get_allocated_height(), 135);  // 400 x 300 kept in proportion
  EXPECT_EQ(gone->phase(), ui::CachedNetworkImage::Phase::failed);
  // The stand-in's box stays, with the missing-picture mark in it: never an empty body.
  ASSERT_NE(uitest::findByClass(*gone, "sticker-failed"), nullptr);
  // 150 x 100 lies under both limits, so the box has exactly the stored size.
  EXPECT_EQ(gone->get_allocated_width(), 150);
  EXPECT_EQ(gone->get_allocated_height(), 100);
  auto* mark = dynamic_cast<Gtk::Image*>(uitest::findWidget(
      *gone, [](Gtk::Widget& w) { return dynamic_cast<Gtk::Image*>(&w) != nullptr; }));
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(mark->get_mapped());
}

// Whatever keeps the picture from showing, the row keeps a visible box with the mark.
TEST_F(Stickers, AStickerThatCannotBeShownKeepsABoxWithTheMark) {
  // The stored size comes first, then the box expected on screen. With 0 x 0 stored there is
  // nothing to scale, and the box falls back to 48 for a still sticker and 128 for an animated
  // one, so that the mark has room.
  struct Case {
    const char* what;
    std::string url;
    int w, h;
    int shownWidth, shownHeight;
  } cases[] = {
      {"a failed download", images_->url("gone.png"), 400, 300, 180, 150},
      {"a failed download stored without a size", images_->url("gone.png"), 0, 0, 48, 48},
      {"a failed animated download", images_->url("gone.tgs"), 400, 300, 200, 150},
      {"a failed animated download stored without a size", images_->url("gone.tgs"), 0, 0, 128,
       128},
      {"a local path it did not send", "/tmp/not-sent-here.png", 120, 90, 120, 90},
      {"an address it may not load", "ftp://cdn.test/s/a.png", 120, 90, 120, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* row = build(sticker(c.url, c.w, c.h));
    show(*row);
    Gtk::Widget* failed = nullptr;
    // The lambda stores what it finds, so the widget that ended the wait is the one measured
    // afterwards.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return (failed = uitest::findByClass(*row, "sticker-failed")) != nullptr; }));
    uitest::settle();
    EXPECT_EQ(failed->get_allocated_width(), c.shownWidth);
    EXPECT_EQ(failed->get_allocated_height(), c.shownHeight);
    // The window holds one child at a time, so it is emptied for the next row.
    window_->window().remove();
  }
}

TEST_F(Stickers, ATapOpensThePackOrTheStickerDialog) {
  core::MessageItem single = sticker("https://cdn.test/s/one.png", 100, 100);
  core::MessageItem ofPack = sticker("https://cdn.test/s/two.png", 100, 100);
  // The pack id decides: with it the tap opens pack 9, without it the dialog of the sticker with
  // expression id 77. The sticker id 5 does not appear in the result.
  ofPack.content.set_stickerid(5);
  ofPack.content.set_stickerpackid(9);
  for (const auto* m : {&single, &ofPack}) {
    auto* row = dynamic_cast<chat::StickerMessage*>(build(*m));
    ASSERT_NE(row, nullptr);
    show(*row);
    // Triggers the tap handler directly, without pointer events or a loaded picture.
    row->picture().activate();
    window_->window().remove();
  }
  EXPECT_EQ(opened_, (std::vector<std::string>{"sticker https://cdn.test/s/one.png 77",
                                               "pack https://cdn.test/s/two.png 9"}));
}

// The quote comes from the parent fields of the message, and its menu must point to the quoted
// message m0, not to the reply s1 itself.
TEST_F(Stickers, AReplyShowsThePictureThenTheQuoteWhoseMenuLocatesIt) {
  core::MessageItem m = sticker("https://cdn.test/s/one.png", 100, 100);
  m.position = "right";
  m.parentId = "m0";
  m.content.set_parent("小明: 早上好");
  auto* row = dynamic_cast<chat::StickerMessage*>(build(m));
  ASSERT_NE(row, nullptr);
  show(*row);
  auto children = row->get_children();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], &row->picture());
  EXPECT_EQ(children[1], row->quote());
  EXPECT_EQ(row->get_halign(), Gtk::ALIGN_END);
  auto* region = dynamic_cast<app::ContextMenuRegion*>(row->quote());
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->items().size(), 1u);
  EXPECT_EQ(region->items()[0].label(), "定位到消息位置");
  region->onItemSelected(region->items()[0]);
  // Lets events that are still queued in the main loop arrive before located_ is counted.
  testsupport::drainLoop();
  ASSERT_EQ(located_.size(), 1u);
  EXPECT_EQ(located_[0], (core::MsgLocationEvent{.index = -1, .msgId = "m0"}));

  // The counterpart: without a parent there is no quote, and a left-hand position aligns the row
  // to the start.
  core::MessageItem plain = sticker("https://cdn.test/s/one.png", 100, 100);
  auto* alone = dynamic_cast<chat::StickerMessage*>(build(plain));
  EXPECT_EQ(alone->quote(), nullptr);
  EXPECT_EQ(alone->get_halign(), Gtk::ALIGN_START);
  delete alone;
}

TEST_F(Stickers, NothingWithoutAnOpenChat) {
  // A null state stands for no open chat. The builder may then return some other widget, but no
  // StickerMessage.
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  Gtk::Widget* none = build(sticker("https://cdn.test/s/one.png", 100, 100));
  EXPECT_EQ(dynamic_cast<chat::StickerMessage*>(none), nullptr);
  delete none;
}

}  // namespace
