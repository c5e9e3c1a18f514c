#include "ui/controls/composer_toolbar_button.h"

#include <glib.h>

#include "ui/common/draw.h"
#include "ui/controls/svg_icon.h"
#include "ui/theme/assets.h"

namespace ui {

namespace {

constexpr double kCornerRadius = 6;
constexpr int kSquare = kToolbarIconSize + 2 * kToolbarIconInset;

}  // namespace

// The painted square: the fading background and the icon.
class ComposerToolbarButton::Face : public Gtk::DrawingArea {
 public:
  explicit Face(ComposerToolbarButton& owner) : owner_(owner) {
    set_size_request(kSquare, kSquare);
    target_ = owner.backgroundColor();
    from_ = target_;
    fade_.jumpTo(1);
  }

  // The state changed: fade from what is shown now to the new state's colour.
  void retarget() {
    from_ = current();
    target_ = owner_.backgroundColor();
    fade_.start();
    ticker_.ensure([this] { return fade_.running(); });
  }

  Argb current() const {
    if (!fade_.running()) return owner_.backgroundColor();  // also after a theme switch
    // "None" fades as the same colour made transparent, not as black.
    const Argb a = from_ ? from_ : (target_ & 0x00FFFFFF);
    const Argb b = target_ ? target_ : (from_ & 0x00FFFFFF);
    return mixArgb(a, b, fade_.value());
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    cairo_t* c = cr->cobj();
    const double x = (get_allocated_width() - kSquare) / 2.0;
    const double y = (get_allocated_height() - kSquare) / 2.0;
    const Argb bg = current();
    if (alphaOf(bg) > 0) {
      setSourceArgb(c, bg);
      roundedRectanglePath(c, x, y, kSquare, kSquare, kCornerRadius);
      cairo_fill(c);
    }
    paintSvgIcon(c, owner_.iconPath_, x + kToolbarIconInset, y + kToolbarIconInset,
                 kToolbarIconSize, std::max(1, get_scale_factor()), owner_.iconColor());
    return true;
  }

 private:
  ComposerToolbarButton& owner_;
  Argb target_ = 0;
  Argb from_ = 0;
  Tween fade_{kToolbarFade, kEaseOut};
  FrameTicker ticker_{*this};
};

ComposerToolbarButton::ComposerToolbarButton(const std::string& icon, std::function<void()> action,
                                             bool active, const std::string& tooltip)
    : TapArea(std::move(action), tooltip),
      iconPath_(g_path_is_absolute(icon.c_str()) ? icon : assetPath(icon)),
      active_(active) {
  get_style_context()->add_class("composer-toolbar-button");
  if (!tooltip.empty()) set_tooltip_text(tooltip);
  face_ = Gtk::make_managed<Face>(*this);
  add(*face_);
  setOnHover([this](bool) { stateChanged(); });
}

void ComposerToolbarButton::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  stateChanged();
}

void ComposerToolbarButton::stateChanged() {
  face_->retarget();
  face_->queue_draw();
}

Argb ComposerToolbarButton::iconColor() const {
  const AppPalette& p = palette();
  if (active_) return p.primary;
  return hovered() ? p.inputText : p.mutedForeground;
}

Argb ComposerToolbarButton::backgroundColor() const {
  const AppPalette& p = palette();
  if (active_) return p.itemSelected;
  return hovered() ? p.itemHover : 0;
}

}  // namespace ui
