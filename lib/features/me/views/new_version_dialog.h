// The notice of a newer client version: "V" + the version in a pill, the release notes and
// "去官网下载", which opens the web site's home page in the browser (nothing is downloaded
// here) and leaves the dialog open.
//
//   me::showNewVersionDialog(widget, "2.3.1", "修复若干问题\\n优化体验");
//
// The notes are plain text; the two characters backslash and "n" become line breaks.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

namespace ui {
class DialogRoute;
}

namespace me {

inline constexpr int kNewVersionWidth = 318;
inline constexpr int kNewVersionHeight = 319;

// Every backslash-n made a line break; nothing else changes.
std::string versionNotesText(const std::string& notes);

class NewVersionDialog : public Gtk::Box {
 public:
  NewVersionDialog(const std::string& version, const std::string& notes,
                   std::function<void()> close);

  Gtk::Label& versionPill() { return pill_; }
  Gtk::Label& notesLabel() { return notes_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& downloadButton() { return download_; }

 private:
  Gtk::Label pill_;
  Gtk::Label notes_;
  Gtk::Button close_{"关 闭"};
  Gtk::Button download_{"去官网下载"};
};

// Modal over the window of `context`; a click outside closes it.
std::shared_ptr<ui::DialogRoute> showNewVersionDialog(Gtk::Widget& context,
                                                      const std::string& version,
                                                      const std::string& notes);

}  // namespace me
