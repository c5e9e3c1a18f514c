// ComposerToolbarButton: the small square icon button of the composer's toolbar.
//
// The SVG icon is drawn 22 by 22 in one colour: primary while active, inputText under the
// pointer, mutedForeground otherwise (changing at once). Behind it, 5 pixels around and
// rounded by 6: itemSelected while active, itemHover under the pointer, nothing otherwise,
// fading over 120 ms (ease-out). The whole square takes taps and shows the hand cursor; a
// non-empty tooltip is set (also the accessible name).
#pragma once

#include <gtkmm/drawingarea.h>

#include <functional>
#include <string>

#include "ui/common/animation.h"
#include "ui/common/tap_area.h"
#include "ui/theme/palette.h"

namespace ui {

inline constexpr int kToolbarIconSize = 22;
inline constexpr int kToolbarIconInset = 5;
inline constexpr std::chrono::milliseconds kToolbarFade{120};

class ComposerToolbarButton : public TapArea {
 public:
  // `icon`: an asset path ("images/...") or an absolute file path.
  ComposerToolbarButton(const std::string& icon, std::function<void()> action, bool active,
                        const std::string& tooltip);

  void setActive(bool active);
  bool active() const { return active_; }
  // The colours of the current state (the background without its fade).
  Argb iconColor() const;
  Argb backgroundColor() const;  // 0: none

 private:
  class Face;
  void stateChanged();

  std::string iconPath_;
  bool active_;
  Face* face_ = nullptr;
};

}  // namespace ui
