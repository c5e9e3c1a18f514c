// The pages of the home frame. Each part replaces its placeholder here when it builds the
// real page; until then the frame shows a plain page with the page's label.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/nav/nav_state.h"

namespace core {
class Container;
}

namespace app {

// What the right-hand area shows under the cover.
enum class TabPage { messages, contacts, community, bots, dashboard };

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

std::unique_ptr<Gtk::Widget> buildTabPage(TabPage page, core::Container& container);
// Null for HomeCover::none. Cover pages read their arguments from homeCoverArgsProvider.
std::unique_ptr<Gtk::Widget> buildCoverPage(HomeCover cover, core::Container& container);
// The end drawer of the home frame: the chat information page.
std::unique_ptr<Gtk::Widget> buildEndDrawerPage(core::Container& container);
std::unique_ptr<Gtk::Widget> buildSignInPlaceholder();

// The rail's forward button: the bot message forwarding dialog, closed by the user.
void openBotForwardConfigDialog(Gtk::Window* parent, core::Container& container);

}  // namespace app
