// Helpers for tests that build real widgets under Xvfb.
//
//   uitest::TestWindow win(1040, 720);
//   win.setContent(*Gtk::make_managed<MyWidget>());
//   uitest::pressKey(win, GDK_KEY_Escape);
//   uitest::writeSnapshot(*win.window().get_child(), "dialogs/confirm_light");
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/entry.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

#include "ui/theme/palette.h"

namespace uitest {

// Registers gtkmm's wrappers (the test main initialises only GTK). Idempotent; TestWindow
// calls it.
void initGtkmm();

// A shown top-level window of a fixed size; the palette and stylesheet are light.
class TestWindow {
 public:
  TestWindow(int width, int height);
  ~TestWindow();

  Gtk::Window& window() { return window_; }
  operator Gtk::Window&() { return window_; }
  // Replaces the window's content, shows it and lets it lay out and draw.
  void setContent(Gtk::Widget& content);
  void settle();

 private:
  Gtk::Window window_;
};

// Processes pending events, layout and drawing.
void settle();

// A key press (and release) delivered as the window system would, to the focus widget.
void pressKey(Gtk::Window& window, unsigned keyval);
// One character as a key press and release, with Shift when the keymap needs it ("@").
void typeCharacter(Gtk::Window& window, gunichar c);
// A primary-button press and release at (x, y) of `widget`'s own window.
void clickAt(Gtk::Widget& widget, double x, double y);
// Pointer enter or leave of `widget`.
void crossing(Gtk::Widget& widget, bool enter);

// Light or dark palette, stylesheet reloaded.
void usePalette(ui::ChatThemeMode mode);

// `widget` settled and drawn onto an image surface of its allocation, over `background`.
Cairo::RefPtr<Cairo::ImageSurface> render(Gtk::Widget& widget, ui::Argb background);

// Draws `widget` onto an image surface of its allocation and writes it as
// <build>/snapshots/<name>.png (a background of `background` underneath). Returns the path.
std::string writeSnapshot(Gtk::Widget& widget, const std::string& name, ui::Argb background);

// The colour of one pixel of `widget` drawn as above (ARGB).
ui::Argb pixelAt(Gtk::Widget& widget, int x, int y, ui::Argb background);

// Depth-first search of a widget tree.
Gtk::Widget* findWidget(Gtk::Widget& root, const std::function<bool(Gtk::Widget&)>& match);
// The first label whose text equals `text`.
Gtk::Widget* findLabel(Gtk::Widget& root, const std::string& text);
// The first button whose label equals `text`.
Gtk::Widget* findButton(Gtk::Widget& root, const std::string& label);
// The first widget carrying the CSS class.
Gtk::Widget* findByClass(Gtk::Widget& root, const std::string& cssClass);
// The first entry on screen whose placeholder equals `placeholder`.
Gtk::Entry* findEntry(Gtk::Widget& root, const std::string& placeholder);
// A click in the middle of `widget`, then settle().
void clickMiddle(Gtk::Widget& widget);

}  // namespace uitest
