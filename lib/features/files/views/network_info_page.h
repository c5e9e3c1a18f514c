// "网络信息": the Wi-Fi connection and every interface address, each value copyable. The page
// owns its state; a load that ends after the page is gone changes nothing.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>

#include "core/async/task_scope.h"
#include "core/state/state_holder.h"
#include "core/state/subscription.h"
#include "features/files/network_info.h"
#include "features/files/views/network_info_rows.h"

namespace Gtk {
class Window;
}
namespace core {
class Container;
}
namespace ui {
class DialogRoute;
}

namespace files {

class NetworkInfoPage : public Gtk::Box {
 public:
  // Starts the first load at once.
  explicit NetworkInfoPage(NetworkInfoSource source = platformNetworkInfoSource());

  const NetworkInfoState& state() const { return state_.get(); }
  // The refresh button's load; pulling the list past its top edge does the same, also while
  // a load runs.
  void refresh();

  Gtk::Button& refreshButton() { return refresh_; }
  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Label& summaryTitle() { return summaryTitle_; }
  Gtk::Label& summarySubtitle() { return summarySubtitle_; }
  InfoCard* wifiCard() { return wifiCard_; }
  std::vector<InterfaceCard*> interfaceCards() const { return interfaceCards_; }
  // The placeholder's text while loading or with no interfaces; empty otherwise.
  std::string placeholderText() const;

 private:
  void render(const NetworkInfoState& s);
  void copy(const std::string& value, const std::string& label);

  NetworkInfoSource source_;
  core::StateHolder<NetworkInfoState> state_;
  core::Subscription shown_;

  Gtk::Box top_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  Gtk::Button refresh_;
  Gtk::ScrolledWindow scroller_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box summary_{Gtk::ORIENTATION_HORIZONTAL, 14};
  Gtk::Image summaryIcon_;
  Gtk::Label summaryTitle_;
  Gtk::Label summarySubtitle_;
  Gtk::Box wifiSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box interfaceArea_{Gtk::ORIENTATION_VERTICAL, 12};
  InfoCard* wifiCard_ = nullptr;
  std::vector<InterfaceCard*> interfaceCards_;
  Gtk::Label* placeholder_ = nullptr;

  // Last: its tasks end before the state they write to.
  core::TaskScope tasks_;
};

// The page in a dialog over `parent` that a click outside closes.
std::shared_ptr<ui::DialogRoute> openNetworkInfoDialog(
    Gtk::Window& parent, NetworkInfoSource source = platformNetworkInfoSource());

}  // namespace files
