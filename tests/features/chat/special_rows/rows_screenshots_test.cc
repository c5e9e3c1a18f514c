/*
 * Renders a page of chat rows in the light and the dark theme and saves a picture of each. For
 * each theme it builds the rows from hand-made messages, shows them in the fixture's window, waits
 * until the pictures have loaded or failed, moves the clock past the fade-in and takes the
 * snapshot. The waiting has to come before the snapshot, or placeholders would be drawn in place
 * of the final state.
 */
#include <filesystem>

#include "core/async/manual_clock.h"
#include "features/chat/views/post_row.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "features/chat/views/sticker_row.h"
#include "features/chat/views/tip_row.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/sticker/tgs_sticker_view.h"

namespace {

class RowScreenshots : public rowstest::RowsTest {};

constexpr char kPostBody[] =
    "## 周末徒步路线\n\n"
    "这次我们从**北门**出发，沿着溪谷走到山顶，全程大约 *12 公里*。\n\n"
    "- 集合时间：周六早上 8:00\n- 装备：登山鞋、雨衣、两升水\n- 午饭自带\n\n"
    "沿途有两处补给点，下山后一起去吃面。报名请在群里接龙，名额有限，先到先得。";

// A tip, a post card and four stickers (one a reply, a still and an animated one whose
// picture fails), light and dark.
TEST_F(RowScreenshots, TipPostAndStickerRows) {
  window_ = std::make_unique<uitest::TestWindow>(520, 900);
  const std::string picture = servePng("sticker", 240, 240, 0xFFF2B84B);
  // An existing directory is fine here. It has to be there before copy_file below, which creates
  // no directories and throws on failure.
  std::filesystem::create_directories("/work/screenshots/chat");
  // Time moves when the test advances it, so a snapshot does not catch the fade-in at a random
  // point.
  core::ScopedManualClock clock;
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Set before the rows are built, so that a colour read during construction already belongs to
    // this theme.
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    Gtk::Box page(Gtk::ORIENTATION_VERTICAL, 12);
    page.set_margin_start(16);
    page.set_margin_end(16);
    page.set_margin_bottom(16);

    core::MessageItem tip;
    tip.msgId = "t1";
    tip.sendTime = 1700000000;
    tip.content.set_text("小明 邀请 小红 加入了群聊");
    page.pack_start(*chat::buildTipRow(tip), Gtk::PACK_SHRINK);

    core::MessageItem post;
    post.msgId = "p1";
    page.pack_start(*chat::buildPostCard(*container_, kPostBody,
                                         "周末一起去爬山吧：路线、装备和集合时间", "2", "42", post),
                    Gtk::PACK_SHRINK);

    core::MessageItem s;
    s.msgId = "s1";
    s.position = "left";
    s.content.set_imageurl(picture);
    s.content.set_imagewidth(240);
    s.content.set_imageheight(240);
    page.pack_start(
        *chat::buildStickerMessage(*container_, picture, "left", s.content, 240, 240, s),
        Gtk::PACK_SHRINK);
    // The copy keeps the picture and its size. What makes it a reply is the parent id together
    // with the quoted text.
    core::MessageItem r = s;
    r.msgId = "s2";
    r.position = "right";
    r.parentId = "m1";
    r.content.set_parent("小红: 周六几点集合？");
    page.pack_start(
        *chat::buildStickerMessage(*container_, picture, "right", r.content, 240, 240, r),
        Gtk::PACK_SHRINK);
    core::MessageItem f = s;
    f.msgId = "s3";
    f.content.set_imageurl(images_->url("gone.png"));
    page.pack_start(*chat::buildStickerMessage(*container_, f.content.imageurl(), "left", f.content,
                                               120, 120, f),
                    Gtk::PACK_SHRINK);
    core::MessageItem a = s;  // an animated one whose download fails
    a.msgId = "s4";
    a.content.set_imageurl(images_->url("gone.tgs"));
    page.pack_start(*chat::buildStickerMessage(*container_, a.content.imageurl(), "left", a.content,
                                               120, 120, a),
                    Gtk::PACK_SHRINK);
    page.show_all();
    show(page);
    std::vector<ui::CachedNetworkImage*> images;
    uitest::findWidget(page, [&](Gtk::Widget& w) {
      if (auto* i = dynamic_cast<chat::CappedImage*>(&w)) images.push_back(i);
      // Answering false keeps the search going, so the whole page is walked and each picture is
      // collected.
      return false;
    });
    // The stickers s1, s2 and s3. The animated s4 is a TgsStickerView and is looked up on its own
    // below.
    ASSERT_EQ(images.size(), 3u);
    // Holds for s3 too, whose download fails: what counts is that the attempt has ended.
    for (auto* i : images) ASSERT_TRUE(loaded(*i));
    auto* animated = dynamic_cast<ui::TgsStickerView*>(uitest::findWidget(
        page, [](Gtk::Widget& w) { return dynamic_cast<ui::TgsStickerView*>(&w) != nullptr; }));
    ASSERT_NE(animated, nullptr);
    // The failure is reported from the main loop, so the loop has to run until it arrives.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return animated->failed(); }));
    clock.advance(std::chrono::seconds(2));  // past the fade-in
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(page, "chat/rows_" + theme, ui::palette().background);
    // A picture left by an earlier run is replaced. Without this option copy_file would throw on
    // it.
    std::filesystem::copy_file(path, "/work/screenshots/chat/special_rows_" + theme + ".png",
                               std::filesystem::copy_options::overwrite_existing);
    // The page is local to this turn, so it leaves the window before it is destroyed and the next
    // theme's page is shown.
    window_->window().remove();
  }
}

}  // namespace
