/*
 * Keeps a flow box of pin widgets in step with the pin list held by a provider. The constructor
 * sets the layout, subscribes to the list and then builds once from its current state. Later
 * changes go through the same rebuild, which stops when the list equals the one last shown and
 * otherwise replaces all children.
 */
#include "features/conversations/views/pinned_strip.h"

#include <gtkmm/flowboxchild.h>

#include "core/state/container.h"
#include "features/conversations/views/conversations_css.h"
#include "features/conversations/views/pin_item.h"

namespace conversations {

namespace {

constexpr int kPinSpacing = 10;
constexpr int kManyPerLine = 64;

}  // namespace

PinnedConversationStrip::PinnedConversationStrip(core::Container& container)
    : container_(container) {
  addConversationsCss();
  get_style_context()->add_class("pinned-strip");
  set_selection_mode(Gtk::SELECTION_NONE);
  set_column_spacing(kPinSpacing);
  set_row_spacing(kPinSpacing);
  set_homogeneous(true);
  set_min_children_per_line(1);
  set_max_children_per_line(kManyPerLine);
  set_valign(Gtk::ALIGN_START);
  auto pins = container_.get(stickyListProvider);
  pinsSubscription_ = pins->listen([this](const std::vector<StickyItem>& next) { rebuild(next); });
  // With no pins this returns at once, because the list equals the still empty shown_.
  rebuild(pins->state());
}

PinnedConversationStrip::~PinnedConversationStrip() = default;

std::vector<PinItemView*> PinnedConversationStrip::items() const {
  std::vector<PinItemView*> out;
  for (const Gtk::Widget* child : get_children()) {
    auto* holder = dynamic_cast<const Gtk::FlowBoxChild*>(child);
    if (!holder) continue;
    // The flow box's direct children are wrappers, so the pin widget is one level further down.
    if (auto* item = dynamic_cast<PinItemView*>(const_cast<Gtk::Widget*>(holder->get_child()))) {
      out.push_back(item);
    }
  }
  return out;
}

void PinnedConversationStrip::rebuild(const std::vector<StickyItem>& pins) {
  if (pins == shown_) return;
  shown_ = pins;
  // get_children() returns its own vector, so destroying children inside the loop does not disturb
  // the iteration.
  for (Gtk::Widget* child : get_children()) gtk_widget_destroy(child->gobj());
  for (const StickyItem& pin : pins) {
    auto* item = Gtk::make_managed<PinItemView>(container_, pin);
    insert(*item, -1);
    // insert() wraps the item in a FlowBoxChild that could take keyboard focus itself, so focus is
    // turned off on the wrapper.
    if (auto* holder = item->get_parent()) holder->set_can_focus(false);
  }
  show_all();
}

}  // namespace conversations
