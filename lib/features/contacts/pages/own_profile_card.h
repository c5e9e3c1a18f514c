// The signed-in user's avatar at the top of the navigation rail and the profile card it
// opens: ID, online days, registration time, IP region, medals and the membership badge as
// the service reports them to others (the ChatInfo of the user's own id). Without the
// user's record the rail shows nothing there. A press opens the card at the pointer over
// the whole window; a press around it closes it, its avatar opens the picture. Main loop
// only.
//
//   contacts::installOwnProfileCard();   // at start-up: the rail's top item
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace contacts {

inline constexpr int kOwnAvatarSize = 42;
inline constexpr int kProfileCardWidth = 300;
inline constexpr char kOwnProfileTooltip[] = "个人资料";
inline constexpr char kProfileVipBadge[] = "images/dashboard/vip_on.png";

class ProfileCard : public Gtk::Box {
 public:
  ProfileCard(core::Container& container, std::string userId, std::function<void()> close);
  ~ProfileCard() override;

  bool skeleton() const { return skeleton_; }
  bool badgeShown() const { return badge_ != nullptr; }
  bool medalsShown() const { return medals_ != nullptr; }
  ui::TapArea* avatar() const { return avatar_; }
  // The avatar's tap: the card goes, the picture opens full size.
  void onProfileAvatarTap();

 private:
  void rebuild();

  core::Container& container_;
  std::string userId_;
  std::function<void()> close_;
  bool skeleton_ = true;
  ui::TapArea* avatar_ = nullptr;
  Gtk::Widget* badge_ = nullptr;
  Gtk::Widget* medals_ = nullptr;
  core::Subscription infoSub_;
};

// The rail's item: empty while the user's record loads or after it failed; with it, the
// avatar (42, rounded corners) that loads the user's ChatInfo and opens the card on a press.
class OwnProfileCard : public Gtk::EventBox {
 public:
  explicit OwnProfileCard(core::Container& container);
  ~OwnProfileCard() override;

  bool avatarShown() const { return shownUserId_.has_value(); }
  const std::string& userId() const;
  // Opens the card with the pointer at (rootX, rootY) of the root window.
  void openCard(double rootX, double rootY);

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void showUser();

  core::Container& container_;
  std::optional<std::string> shownUserId_;
  std::string shownAvatar_;
  core::Subscription userSub_;
  core::TaskScope tasks_;
};

// Shows the card of `userId` at the pointer; the open card's layer is kept until it closes.
void showProfileCard(core::Container& container, Gtk::Widget& context, const std::string& userId,
                     double rootX, double rootY);
// The open card's layer, or null.
std::shared_ptr<ui::DialogRoute> profileCardEntry();
void closeProfileCard();

// Puts the card at the top of the home frame's rail. Called by the contacts pages' install.
void installOwnProfileCard();

}  // namespace contacts
