// The round avatar with an unread badge (the conversation list, the call banner).
#pragma once

#include <gtkmm/bin.h>
#include <pangomm/layout.h>

#include <string>

#include "ui/avatar/avatar.h"

namespace ui {

inline constexpr unsigned kBadgeRed = 0xFFE93F33;
inline constexpr int kBadgeDotSize = 12;
inline constexpr int kBadgePillMin = 18;
inline constexpr int kBadgePillOverhang = 4;

// The pill's text: the count below 100, else "99+".
std::string badgeText(int count);

class BadgedAvatar : public Gtk::Bin {
 public:
  enum class Badge { none, dot, pill };

  BadgedAvatar(const std::string& url, bool showBadge, BadgeOptions options);

  // Shows another badge on the same picture (a recycled list row keeps its image).
  void setBadge(bool showBadge, int count);

  Badge badge() const { return badge_; }
  const std::string& text() const { return text_; }
  // The badge's rectangle relative to the 42 by 42 box (it may reach past its right edge).
  void badgeRect(double& x, double& y, double& w, double& h) const;

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  // The pill's text, laid out once per text and font (drawn on every frame of a scroll).
  void pillTextSize(int& width, int& height) const;

  Badge badge_ = Badge::none;
  std::string text_;
  mutable Glib::RefPtr<Pango::Layout> pillText_;
  mutable int pillTextWidth_ = 0;
  mutable int pillTextHeight_ = 0;
};

}  // namespace ui
