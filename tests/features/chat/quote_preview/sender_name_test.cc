/*
 * Checks the sender name tag that stands in a chat: the text colour of members and other senders,
 * the moving shine over a member's name, and where its light falls. Every tag is built and put
 * into a shown window, since the shine runs just while the tag is mapped. Where timing matters a
 * manual clock is installed first, and advancing it places the sweep at an exact moment, which the
 * tests then read as a value or a pixel.
 */
#include <gtkmm/box.h>

#include <filesystem>

#include "core/async/manual_clock.h"
#include "features/chat/views/sender_name_tag.h"
#include "tests/features/chat/quote_preview/rows_test_env.h"
#include "ui/common/shine_effect.h"

namespace {

using namespace std::chrono_literals;
using chat::SenderNameTag;

class SenderName : public rowstest::RowsTest {};

// Reads the colour the style context resolves for the label's current state and packs it as
// 0xAARRGGBB, the layout the expected constants are compared in.
ui::Argb colorOf(Gtk::Label& label) {
  const Gdk::RGBA c = label.get_style_context()->get_color(label.get_state_flags());
  // Adding 0.5 rounds to the nearest byte; a plain cast would turn a component that comes back as
  // 50.9999 into 50 instead of 51.
  auto byte = [](double v) { return static_cast<ui::Argb>(v * 255 + 0.5); };
  return (byte(c.get_alpha()) << 24) | (byte(c.get_red()) << 16) | (byte(c.get_green()) << 8) |
         byte(c.get_blue());
}

TEST_F(SenderName, AMemberIsRedUnderTheShineAndEveryoneElseGrey) {
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  auto* member = Gtk::make_managed<SenderNameTag>("会员小明", true);
  auto* plain = Gtk::make_managed<SenderNameTag>("路人小王", false);
  box.pack_start(*member, Gtk::PACK_SHRINK);
  box.pack_start(*plain, Gtk::PACK_SHRINK);
  show(box);
  EXPECT_EQ(colorOf(member->label()), chat::kMemberNameColor);
  EXPECT_EQ(colorOf(plain->label()), chat::kPlainNameColor);
  EXPECT_EQ(plain->shine(), nullptr);
  ASSERT_NE(member->shine(), nullptr);
  // The shine covers exactly the name's box.
  EXPECT_EQ(member->shine()->get_allocation(), member->label().get_allocation());
  EXPECT_TRUE(member->shine()->running());
}

TEST_F(SenderName, TheShineSweepsPausesAndRepeatsOnlyWhileShown) {
  // Installed before the tag is built, so the sweep moves by the advance calls below and not by
  // real time.
  core::ScopedManualClock clock;
  SenderNameTag tag("会员小明", true);
  ui::ShineEffect& shine = *tag.shine();
  EXPECT_NEAR(shine.value(), ui::kShineFrom, 1e-9);
  EXPECT_FALSE(shine.running());  // not mapped yet
  show(tag);
  EXPECT_TRUE(shine.running());
  // Half of a 2 s sweep: the value runs from -0.2 over a range of 1.4, so -0.2 + 1.4 * 0.5 = 0.5.
  clock.advance(1s);
  EXPECT_NEAR(shine.value(), 0.5, 1e-9);
  EXPECT_TRUE(ui::ShineEffect::visibleAt(shine.value()));
  clock.advance(1s + 500ms);  // in the pause
  EXPECT_FALSE(shine.sweeping());
  EXPECT_FALSE(ui::ShineEffect::visibleAt(shine.value()));
  // 4 s in total. A 2 s sweep and a 1.5 s pause end at 3.5 s, so the second sweep is 0.5 s old, a
  // quarter of its way.
  clock.advance(1s + 500ms);  // the next sweep began 500 ms ago
  EXPECT_TRUE(shine.sweeping());
  EXPECT_NEAR(shine.value(), ui::kShineFrom + 1.4 * 0.25, 1e-9);

  tag.unmap();
  EXPECT_FALSE(shine.running());
  tag.map();
  EXPECT_TRUE(shine.running());
}

TEST_F(SenderName, TheBandLightsTheLettersNotTheBackground) {
  core::ScopedManualClock clock;
  uitest::usePalette(ui::ChatThemeMode::dark);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  auto& tag = *Gtk::make_managed<SenderNameTag>("会员会员", true);
  box.pack_start(tag, Gtk::PACK_SHRINK);
  show(box);
  clock.advance(1s);  // the band crosses the middle of the box
  const double w = tag.get_allocated_width(), h = tag.get_allocated_height();
  // On the top pixel row, above the text's ink, the point where the band is brightest.
  ASSERT_GT(w, h);
  // Solves (x * w + h * h) / (w * w + h * h) = 0.5 for x, the middle of the diagonal from bottom
  // left to top right, with the top row at height h. For 80x20 this is (3400 - 400) / 80 = 37.5,
  // cut to 37. It needs w > h to stay positive.
  const int x = static_cast<int>((0.5 * (w * w + h * h) - h * h) / w);
  ASSERT_GE(x, 0) << w << "x" << h;
  const ui::Argb background = ui::palette().background;
  EXPECT_EQ(uitest::pixelAt(tag, x, 0, background), background);
}

TEST_F(SenderName, Screenshots) {
  // copy_file does not create missing folders, so the target folder has to exist before the loop.
  std::filesystem::create_directories("/work/screenshots/chat");
  core::ScopedManualClock clock;
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string theme = mode == ui::ChatThemeMode::dark ? "dark" : "light";
    Gtk::Box box(Gtk::ORIENTATION_VERTICAL, 8);
    box.set_border_width(12);
    auto* member = Gtk::make_managed<SenderNameTag>("会员小明", true);
    box.pack_start(*member, Gtk::PACK_SHRINK);
    box.pack_start(*Gtk::make_managed<SenderNameTag>("路人小王", false), Gtk::PACK_SHRINK);
    box.show_all();
    show(box);
    // 900 ms into the sweep gives -0.2 + 1.4 * 0.45 = 0.43, so the picture catches the band near
    // the middle of the name.
    clock.advance(900ms);
    const std::string path =
        uitest::writeSnapshot(box, "chat/sender_" + theme, ui::palette().background);
    std::filesystem::copy_file(path, "/work/screenshots/chat/sender_name_" + theme + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
