// The small painted parts of the conversation rows and the pin strip: asset pictures drawn
// at a fixed size (sharp at any scale), the bell-off mark, the account icon in the accent
// colour and the strip's unread pill.
#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <string>

#include "ui/avatar/account_icon.h"

namespace conversations {

inline constexpr char kVerifiedMarkAsset[] = "images/home/chat_verified.png";
inline constexpr char kCityMarkAsset[] = "images/home/chat_city.png";
inline constexpr char kBellOffAsset[] = "images/home/bell_off.svg";
inline constexpr char kVipBadgeAsset[] = "images/dashboard/vip_on.png";

// The certification mark of a level: the asset, or "" for none.
std::string certificationAsset(int level);

// An asset image (relative asset path, "" = nothing) painted into width x height, optionally
// cut to a circle. Hidden while it has no asset.
class AssetPicture : public Gtk::DrawingArea {
 public:
  AssetPicture(int width, int height, bool circle = false);
  void setAsset(const std::string& asset);
  const std::string& asset() const { return asset_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string asset_;
  int width_;
  int height_;
  bool circle_;
};

// The bell-off icon in grey, or the same empty space when the chat is not muted.
class MuteMark : public Gtk::DrawingArea {
 public:
  MuteMark();
  void setMuted(bool muted);
  bool muted() const { return muted_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  bool muted_ = false;
};

// A one-line or wrapped label that is cut with an ellipsis and always gets the width its
// row gives it. Its width request is the ellipsis alone (what such a label can shrink to),
// as its natural width too: a plain label measures its whole text at no width and at
// every width down to one character for that, on each bind of a scrolled row, and the row
// gives these labels the rest of its width whatever they ask.
class EllipsizedLabel : public Gtk::Label {
 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void on_style_updated() override;

 private:
  mutable int ellipsisWidth_ = -1;  // -1: not measured for the current style
};

// The account-circle icon drawn in the accent colour (a pin whose picture failed).
class AccentAccountIcon : public ui::AccountCircleIcon {
 public:
  explicit AccentAccountIcon(int size);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
};

// The strip's red unread pill: "99+" from 100, a wider side margin under 10. Hidden at 0.
class PinPill : public Gtk::DrawingArea {
 public:
  PinPill();
  void setCount(int count);
  int count() const { return count_; }
  const std::string& text() const { return text_; }
  // The side margin the pill's text gets.
  int sideMargin() const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Glib::RefPtr<Pango::Layout> textLayout() const;

  int count_ = 0;
  std::string text_;
};

}  // namespace conversations
