// Pictures of the media menus for a person to look at: for each content type, the menu a
// group administrator gets on somebody else's message and on the user's own, light and dark.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/features/chat/media_menus/media_menu_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/theme/palette.h"

namespace {

using menutest::writeBubbleWithMenu;

// MediaMenuTest already brings the GoogleTest base, so the palette parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class MediaMenuScreenshots : public mediamenutest::MediaMenuTest,
                             public ::testing::WithParamInterface<ui::ChatThemeMode> {};

TEST_P(MediaMenuScreenshots, MenusOfEveryTypeOnBothSides) {
  const bool dark = GetParam() == ui::ChatThemeMode::dark;
  // The palette has to be set before the labels are built, because their ink colour is read from
  // it and fixed in the markup.
  uitest::usePalette(GetParam());
  // Level 2 in a group makes 撤回 available on the other side too. At level 0 the voice call of
  // another member would have an empty menu.
  openChatOf("g-1", proto::CT_GROUP, 2);
  struct Shot {
    const char* name;
    proto::ContentType type;
    const char* label;
  };
  const std::vector<Shot> shots = {
      {"image", proto::CONTENT_TYPE_IMAGE, "[图片] photo.jpg"},
      {"sticker", proto::CONTENT_TYPE_EXPRESSION, "[表情]"},
      {"file", proto::CONTENT_TYPE_FILE, "[文件] 季度总结.pdf"},
      {"video", proto::CONTENT_TYPE_VIDEO, "[视频] 0:08"},
      {"voice", proto::CONTENT_TYPE_AUDIO, "[语音] 7''"},
      {"form", proto::CONTENT_TYPE_FORM, "[表单] 活动报名表"},
      {"video_call", proto::CONTENT_TYPE_LIVE_VIDEO, "[视频通话] 通话时长 12:08"},
      {"voice_call", proto::CONTENT_TYPE_LIVE_AUDIO, "[语音通话] 通话时长 3:15"},
  };
  // Eight types on two sides give 16 menus for each palette.
  for (const Shot& shot : shots) {
    for (const char* side : {"left", "right"}) {
      SCOPED_TRACE(std::string(shot.name) + " " + side);
      auto m = item(std::string("m-") + shot.name + side, shot.type, side, "");
      // The addresses and the download record are set for every type, so the file menu shows its
      // fullest form, with 引用 and 在文件夹中打开.
      m.content.set_fileurl("https://cdn/f.pdf");
      m.content.set_videourl("https://cdn/v.mp4");
      m.downloadRecord = core::DownloadRecord{"/home/u/下载/季度总结.pdf"};
      auto* label = Gtk::make_managed<Gtk::Label>();
      // The stand-in for the bubble, in the palette's heading colour.
      const ui::Argb ink = ui::palette().textHeading;
      // Room for "#", six hex digits and the closing zero. The mask below drops the alpha byte,
      // which would otherwise make eight digits and be cut off: 0xFF3366CC gives "#3366cc".
      char colour[8];
      std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(ink & 0xFFFFFF));
      label->set_markup(std::string("<span foreground='") + colour + "'>" +
                        Glib::Markup::escape_text(shot.label) + "</span>");
      label->set_margin_start(12);
      label->set_margin_end(12);
      label->set_margin_top(8);
      label->set_margin_bottom(8);
      auto* menu = Gtk::make_managed<chat::MessageContextMenu>(*container_, label, m);
      menu->set_valign(Gtk::ALIGN_START);
      menu->set_halign(Gtk::ALIGN_START);
      content_->pack_start(*menu, Gtk::PACK_SHRINK);
      window_->window().show_all();
      testsupport::drainLoop();
      GtkWidget* root = openMenu(*menu);
      // The voice call of another member offers 撤回 to an administrator: every menu opens.
      ASSERT_NE(root, nullptr);
      // The opened menu needs a turn of the loop to be laid out and drawn before it is captured.
      testsupport::drainLoop();
      const std::string name =
          std::string("chat/media_menu_") + shot.name + "_" + side + (dark ? "_dark" : "_light");
      const ui::Argb page = ui::palette().background;
      const std::string path = uitest::writeSnapshot(*menu, name, page);
      writeBubbleWithMenu(*menu, root, std::string(side) == "right", page, path);
      // The menu is closed and the loop drained while the widget still exists, so no pending work
      // meets a deleted one.
      menu->closeMenu();
      testsupport::drainLoop();
      content_->remove(*menu);
      // In gtkmm, removing a managed widget from its container keeps it alive, so it is deleted by
      // hand. Each turn thus starts with an empty window.
      delete menu;
    }
  }
  // The palette outlives the test body, so the dark run must not leave its colours to the tests
  // after it.
  uitest::usePalette(ui::ChatThemeMode::light);
}

INSTANTIATE_TEST_SUITE_P(Palettes, MediaMenuScreenshots,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

}  // namespace
