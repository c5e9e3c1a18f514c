// The membership badge: the "on" or "off" image, tappable, with a highlight while pressed
// or under the pointer.
#pragma once

#include <gtkmm/drawingarea.h>

#include <functional>
#include <string>

#include "ui/common/tap_area.h"

namespace ui {

inline constexpr const char* kVipOnAsset = "images/dashboard/vip_on.png";
inline constexpr const char* kVipOffAsset = "images/dashboard/vip_off.png";

class VipBadge : public TapArea {
 public:
  VipBadge(bool isVip, std::function<void()> onTap, int size);

  const std::string& asset() const { return asset_; }
  int drawWidth() const { return width_; }
  int drawHeight() const { return height_; }

 private:
  std::string asset_;
  int width_;
  int height_;
};

}  // namespace ui
