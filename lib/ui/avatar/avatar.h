// The picture builders for users, groups and bots.
//
//   box.pack_start(*ui::buildAvatar(user.avatar, 40), false, false);
//   row.pack_start(*ui::buildBadgedAvatar(chat.avatar, chat.unread > 0, {.count = chat.unread}));
//
// Every builder returns a managed widget and keeps no state. An empty address shows the
// service's default avatar; any other text is passed on unchanged. Pictures load through
// NetworkImageView with a server thumbnail of twice the drawn size (scale 2) unless both
// thumbnail sides are given, and with the GIF-as-still preference as read when built. A
// picture that fails, and one still loading, shows the account-circle icon at the avatar's
// size.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace Gtk {
class Widget;
}

namespace ui {

inline constexpr double kAvatarThumbnailScale = 2;
inline constexpr int kBadgedAvatarSize = 42;

// The process-wide preference "gifAvatarStatic": GIF avatars built while it is set show
// their first frame. Start-up and the settings page set it.
bool gifAvatarStatic();
void setGifAvatarStatic(bool still);

struct ThumbnailSize {
  std::optional<double> thumbWidth = {};
  std::optional<double> thumbHeight = {};
};

// A size x size box with the picture clipped to a circle.
Gtk::Widget* buildAvatar(const std::string& url, int size, ThumbnailSize thumb = {});

// Shows another address in an avatar made by buildAvatar with the same size and thumbnail
// (a recycled row), keeping its widgets.
void updateAvatar(Gtk::Widget& avatar, const std::string& url, int size, ThumbnailSize thumb = {});

// The picture itself, size x size, its corners rounded by cornerRadius.
Gtk::Widget* buildAvatarImage(const std::string& url, int size, double cornerRadius);

struct BadgeOptions {
  int count = 0;
  std::optional<double> thumbWidth = {};
  std::optional<double> thumbHeight = {};
};

// A 42 by 42 round avatar with, when showBadge, a red dot (count below 1) or a pill with the
// count ("99+" from 100) at its top-right corner; the pill hangs 4 pixels outside.
Gtk::Widget* buildBadgedAvatar(const std::string& url, bool showBadge, BadgeOptions options = {});

// The membership badge image ("images/dashboard/vip_on.png" or vip_off.png) at
// size x 25/12 by size x 7/6, tappable.
Gtk::Widget* buildVipBadge(bool isVip, std::function<void()> onTap, int size);

// The address an avatar shows for `url`.
std::string avatarAddress(const std::string& url);

}  // namespace ui
