// The push-stream settings of a room: server address and stream key, the key hidden until
// the eye is pressed; both copy buttons put the real values on the clipboard. The key is
// never logged. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

namespace ui {
class DialogRoute;
}

namespace calls {

inline constexpr char kHiddenStreamKey[] = "******************";

class PushStreamInfoDialog : public Gtk::Box {
 public:
  PushStreamInfoDialog(ui::DialogRoute& route, std::string url, std::string streamKey);
  // Opens it over `context`, behind a veil of black at 45 %.
  static void show(Gtk::Widget& context, std::string url, std::string streamKey);

  bool keyVisible() const { return keyVisible_; }

 private:
  void redrawKey();

  std::string url_;
  std::string streamKey_;
  bool keyVisible_ = false;
  Gtk::Label keyLabel_;
};

}  // namespace calls
