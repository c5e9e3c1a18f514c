// The navigation rail on the left of the home frame, 66 logical pixels wide: the own
// profile card, the five entries (the community entry hides in teenage mode; the address
// book carries the request badge), a flexible gap, the connection dot and the forward
// button.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/nav/nav_state.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace app {

inline constexpr int kNavRailWidth = 66;

// The badge text for n pending requests; none below 1.
std::optional<std::string> requestBadgeText(std::int64_t n);

// Whether the connection dot shows for a link state text (everything but "已连接").
bool connectionDotShown(const std::string& stateText);

// The top item of the rail; the contacts part installs the real card (the signed-in user's
// avatar that opens the own profile card). Until then a plain avatar is shown.
using OwnProfileCardFactory = std::function<Gtk::Widget*()>;
void setOwnProfileCardFactory(OwnProfileCardFactory factory);

class RailEntry;

class NavRail : public Gtk::Box {
 public:
  explicit NavRail(core::Container& container);
  ~NavRail() override;

  void setConnectionState(const std::string& stateText);

  // What is shown, for tests and accessibility checks.
  Gtk::Button* entryButton(SelectTab tab);
  bool entryShown(SelectTab tab) const;
  int shownEntryCount() const;
  std::optional<std::string> badgeText() const;
  bool connectionDotVisible() const;
  Gtk::Widget& connectionDot() { return dot_; }
  bool forwardButtonVisible() const;
  Gtk::Button& forwardButton() { return forward_; }

 private:
  void restyle();

  core::Container& container_;
  std::unique_ptr<Gtk::Widget> ownCard_;
  std::map<SelectTab, std::unique_ptr<RailEntry>> entries_;
  Gtk::Box gap_;
  Gtk::DrawingArea dot_;
  Gtk::Button forward_;
  Gtk::Image forwardImage_;
  core::Subscription tabSub_, countSub_, teenSub_, forwardSub_, themeSub_;
};

}  // namespace app
