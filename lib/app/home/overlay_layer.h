// The overlays of the home frame: banners, floating call windows and popups that sit above
// the tab page, the cover and the end drawer and outlive any of them. Each is shown by its
// registered key; the newest or last raised is on top and has the focus; removing it gives
// the focus back to the overlay below, or to the page once the last one is gone. An overlay places
// itself by its own halign and valign. Main loop only.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Gtk {
class Overlay;
class Widget;
}  // namespace Gtk

namespace core {
class Container;
}

namespace app {

class OverlayLayer {
 public:
  OverlayLayer(core::Container& container, Gtk::Overlay& host);
  ~OverlayLayer();
  OverlayLayer(const OverlayLayer&) = delete;
  OverlayLayer& operator=(const OverlayLayer&) = delete;

  // A key already shown is raised.
  void show(const std::string& key);
  void raise(const std::string& key);
  void remove(const std::string& key);

  Gtk::Widget* overlay(const std::string& key) const;
  // Bottom to top.
  std::vector<std::string> keys() const;

 private:
  class FocusMark;
  struct Entry;
  Entry* find(const std::string& key) const;
  void takeFocus(Entry& entry);

  core::Container& container_;
  Gtk::Overlay& host_;
  std::vector<std::unique_ptr<Entry>> stack_;
  // Where the focus was on the page before the overlays took it.
  std::unique_ptr<FocusMark> pageFocus_;
};

}  // namespace app
