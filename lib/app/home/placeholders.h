// The pages of the home frame as the registry gives them. A place with nothing registered
// shows a plain page with its label.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/home/home_registry.h"
#include "app/home/page_slot.h"
#include "app/nav/nav_state.h"

namespace core {
class Container;
}

namespace app {

// The page of a tab; the community tab shows the messages page while teenage mode is on.
TabPage tabPageFor(SelectTab tab, bool teenageMode);

class PlaceholderPage : public Gtk::Box {
 public:
  explicit PlaceholderPage(const std::string& title);
  const std::string& title() const { return title_; }

 private:
  std::string title_;
  Gtk::Label label_;
};

HomePage buildTabPage(TabPage page, core::Container& container);
// No widget for HomeCover::none. Cover pages read their arguments from homeCoverArgsProvider.
HomePage buildCoverPage(HomeCover cover, core::Container& container);
HomePage buildEndDrawerPage(const std::string& key, core::Container& container);
HomePage buildOverlayPage(const std::string& key, core::Container& container);
std::unique_ptr<Gtk::Widget> buildSignInPlaceholder();

// The rail's forward button: the forwarding dialog of botForwardDialogSlot, else a plain one.
void openBotForwardConfigDialog(Gtk::Window* parent, core::Container& container);

}  // namespace app
