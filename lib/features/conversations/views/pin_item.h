// One pin of the strip: a 42 x 42 round avatar with the unread pill at its upper right and
// the certification mark at its lower right; a hand pointer over it.
#pragma once

#include <gtkmm/overlay.h>

#include "app/menus/context_menu_region.h"
#include "core/state/subscription.h"
#include "features/conversations/sticky_list.h"

namespace core {
class Container;
}

namespace conversations {

class AssetPicture;
class PinPill;

class PinItemView : public app::ContextMenuRegion {
 public:
  PinItemView(core::Container& container, StickyItem pin);

  const StickyItem& pin() const { return pin_; }
  const PinPill& pill() const { return *pill_; }
  const AssetPicture& certificationMark() const { return *certification_; }

 protected:
  void on_realize() override;

 private:
  bool onRelease(GdkEventButton* event);
  void updateName();

  core::Container& container_;
  StickyItem pin_;
  Gtk::Overlay box_;
  PinPill* pill_;
  AssetPicture* certification_;
  core::Subscription unreadSubscription_;
  core::Subscription rowsSubscription_;
};

}  // namespace conversations
