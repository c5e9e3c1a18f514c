#include "app/shell/home_scope.h"

#include "app/home/home_frame.h"
#include "core/state/container.h"

namespace app {

void ChatLayoutNotifier::setChatAreaWidth(double width) {
  ChatLayoutMetrics next = state();
  next.chatAreaWidth = width;
  setState(next);
}

void ChatLayoutNotifier::setComposerHeight(double height) {
  ChatLayoutMetrics next = state();
  next.composerHeight = height;
  setState(next);
}

ChatLayoutNotifier* chatLayoutOf(Gtk::Widget& widget) {
  for (Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (auto* scope = dynamic_cast<HomeScope*>(w)) return &scope->chatLayout();
  }
  return nullptr;
}

HomeScope::HomeScope(core::Container& container)
    : layout_(core::makeHolder<ChatLayoutNotifier>()),
      frame_(std::make_unique<HomeFrame>(container)) {
  add(*frame_);
  frame_->show();
  auto holder = container.get(homeOverlayProvider);
  showOverlay(holder->get());
  overlaySub_ = holder->listen([this](const HomeOverlayPage& page) { showOverlay(page); });
}

HomeScope::~HomeScope() {
  overlaySub_.reset();
  if (overlay_) Gtk::Container::remove(*overlay_);
  Gtk::Bin::remove();
}

void HomeScope::showOverlay(const HomeOverlayPage& page) {
  if (page == overlay_) return;
  if (overlay_) Gtk::Container::remove(*overlay_);
  overlay_ = page;
  if (!overlay_) return;
  add_overlay(*overlay_);
  overlay_->show();
}

}  // namespace app
