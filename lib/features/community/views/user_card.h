// The floating user card: a user's public profile at the place where an avatar was
// pressed, over the whole window; a click outside the card removes it. A skeleton shows
// until chatInfoProvider holds the user (loaded as a one-to-one chat). Its one action
// opens the chat with the user when the address book holds them, else sends a friend
// request. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace community {

inline constexpr int kUserCardWidth = 320;

// The card's top-left corner for a press at (x, y) in a window of that size: left by the
// card's width when it would pass the right edge (never below 0); moved up so that a card
// `cardHeight` high stays inside the window (never above 0).
struct CardOrigin {
  int x = 0;
  int y = 0;
  bool operator==(const CardOrigin&) const = default;
};
CardOrigin userCardOrigin(int x, int y, int windowWidth, int windowHeight, int cardHeight);

class UserCard : public Gtk::Box {
 public:
  UserCard(core::Container& container, std::string userId, std::function<void()> close);
  ~UserCard() override;

  bool showingSkeleton() const { return skeleton_; }
  // The action icon's work (tests drive it).
  void runAction();
  void openAvatar();
  bool inAddressBook() const { return inBook_; }

 private:
  void rebuild();

  core::Container& container_;
  std::string userId_;
  std::function<void()> close_;
  core::Subscription info_;
  bool skeleton_ = true;
  bool inBook_ = false;
  std::string avatarUrl_;
};

// Shows the card of `userId` for a press at (x, y) in the window coordinates of `context`.
std::shared_ptr<ui::DialogRoute> showUserCard(core::Container& container, Gtk::Widget& context,
                                              double x, double y, const std::string& userId);

}  // namespace community
