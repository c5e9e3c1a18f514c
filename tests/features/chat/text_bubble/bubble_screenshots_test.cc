// Pictures of text bubbles for a person to look at: a received message with a link, a
// command and emoji, an own message, and a bot message with buttons, in light and dark.
#include <cairo.h>

#include "features/chat/views/message_buttons.h"
#include "features/chat/views/text_bubble.h"
#include "tests/features/chat/text_bubble/bubble_test_env.h"
#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace {

using bubbletest::BubbleTest;
using bubbletest::textMessage;

// This is the minimum width in pixels; the height request of -1 leaves the height to what the
// bubbles need at that width.
constexpr int kWidth = 520;

// LARKBAY_SCREENSHOT_DIR replaces the default folder when it is set. The result of making the
// folder is not read here; if it can't be written to, the write status checked in snapshot fails
// and prints the path.
std::string screenshotPath(const std::string& name) {
  const char* dir = g_getenv("LARKBAY_SCREENSHOT_DIR");
  const std::string folder = dir ? dir : "/work/screenshots/chat";
  g_mkdir_with_parents(folder.c_str(), 0755);
  return folder + "/" + name + ".png";
}

void snapshot(Gtk::Widget& widget, const std::string& name, ui::Argb background) {
  // A selectable label may select its whole text when it gets the focus, which would put a
  // highlight into the picture.
  g_object_set(gtk_settings_get_default(), "gtk-label-select-on-focus", FALSE, nullptr);
  Gtk::OffscreenWindow window;
  window.set_size_request(kWidth, -1);
  window.add(widget);
  window.show_all();
  // Wrapped text has a height that depends on its width, so one layout pass can queue another. A
  // few rounds let the sizes settle before they are read for the surface.
  for (int i = 0; i < 3; ++i) {
    testsupport::drainLoop();
    gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  }
  testsupport::drainLoop();
  const int w = window.get_allocated_width();
  const int h = window.get_allocated_height();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  // A new ARGB32 surface is fully transparent, so the theme's background is painted first and the
  // widget is drawn over it.
  cairo_set_source_rgb(cr, ui::redOf(background), ui::greenOf(background), ui::blueOf(background));
  cairo_paint(cr);
  gtk_widget_draw(GTK_WIDGET(widget.gobj()), cr);
  cairo_destroy(cr);
  const std::string path = screenshotPath(name);
  EXPECT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS) << path;
  cairo_surface_destroy(surface);
  // The widget belongs to the caller and outlives this window, so it is taken out before the
  // window is destroyed.
  window.remove();
}

class BubbleScreenshots : public BubbleTest,
                          public ::testing::WithParamInterface<ui::ChatThemeMode> {};

TEST_P(BubbleScreenshots, TextAndButtonBubbles) {
  const bool dark = GetParam() == ui::ChatThemeMode::dark;
  // The palette and CSS are switched before the bubbles are built, so they start in the theme
  // under test.
  ui::applyPalette(GetParam());
  ui::refreshThemeCss();
  setInstructions("bot-7",
                  {bubbletest::instruction(1, "help"), bubbletest::instruction(2, "天气")});

  // Margins lie outside a widget's own drawing area. Drawing this outer box rather than the column
  // keeps the 16 pixels around the bubbles in the picture.
  Gtk::Box frame(Gtk::ORIENTATION_VERTICAL);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL, 12);
  constexpr int kMargin = 16;
  column.set_margin_start(kMargin);
  column.set_margin_end(kMargin);
  column.set_margin_top(kMargin);
  column.set_margin_bottom(kMargin);
  frame.pack_start(column);
  chat::TextMessageBubble received(
      *container_,
      textMessage("你好😀！说明见 https://www.example.com/docs?id=42文档，"
                  "也可以发 /help 或 /天气 北京 👨‍👩‍👧 1️⃣",
                  "left"),
      {});
  auto reply = textMessage("收到，谢谢 👍 /help", "right");
  reply.parentId = "m-0";
  reply.content.set_parent("天气机器人：今天晴，适合出门");
  chat::TextMessageBubble own(*container_, reply, {});
  auto bot = textMessage("请选择今天要做的事：", "left");
  chat::TextMessageBubble withButtons(*container_, bot, nlohmann::json::parse(R"([
    {"text": "打开官网", "actionType": 1, "url": "https://ab.cn"},
    [{"text": "复制口令", "actionType": 2, "value": "x"},
     {"text": "签到", "actionType": 3, "value": "y"}]
  ])"));
  chat::TextMessageBubble ownWithButtons(*container_, textMessage("我的选择", "right"),
                                         nlohmann::json::parse(R"([
    {"text": "重新选择", "actionType": 3, "value": "again"}
  ])"));
  column.pack_start(received, Gtk::PACK_SHRINK);
  column.pack_start(own, Gtk::PACK_SHRINK);
  column.pack_start(withButtons, Gtk::PACK_SHRINK);
  column.pack_start(ownWithButtons, Gtk::PACK_SHRINK);
  snapshot(frame, dark ? "text_bubbles_dark" : "text_bubbles_light", ui::palette().background);

  // The palette is shared by the whole process, so the light theme is put back for tests that run
  // after the dark round.
  ui::applyPalette(ui::ChatThemeMode::light);
  ui::refreshThemeCss();
}

INSTANTIATE_TEST_SUITE_P(Themes, BubbleScreenshots,
                         ::testing::Values(ui::ChatThemeMode::light, ui::ChatThemeMode::dark));

}  // namespace
