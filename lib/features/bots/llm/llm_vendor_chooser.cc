/*
 * Keeps a copy of the vendor list and shows one vendor, or a plain text, on a menu button whose
 * popover lists them all. Data enters through update(), which rebuilds the popover items only when
 * the list differs and then redraws the button through showSelection(). A tap runs choose(), which
 * hands the vendor to onPick_ but leaves selected_ alone, so the button changes only when the
 * owner answers with another update(). selected_ is an index into vendors_, and the two must
 * change together.
 */
#include "features/bots/llm/llm_vendor_chooser.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/popover.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/images/network_image_view.h"

namespace bots {

namespace {

constexpr int kVendorIconGap = 8;
constexpr int kVendorListMaxHeight = 280;
constexpr int kVendorListWidth = 420;

// The 24 by 24 square: the vendor's picture, or empty.
Gtk::Widget* vendorSquare(const LlmVendor& vendor) {
  // A vendor without an icon still takes the full square, so the names stay aligned down the list.
  if (vendor.icon.empty()) {
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->set_size_request(kVendorIconSide, kVendorIconSide);
    return empty;
  }
  ui::NetworkImageSpec spec;
  spec.url = vendor.icon;
  spec.width = spec.height = kVendorIconSide;
  spec.fit = ui::BoxFit::cover;
  spec.scale = 2;
  auto* image = Gtk::make_managed<ui::NetworkImageView>(std::move(spec));
  image->set_size_request(kVendorIconSide, kVendorIconSide);
  return image;
}

Gtk::Widget* vendorLine(const LlmVendor& vendor) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kVendorIconGap);
  auto* square = vendorSquare(vendor);
  square->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*square, Gtk::PACK_SHRINK);
  auto* name = Gtk::make_managed<Gtk::Label>(vendor.displayName());
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  return row;
}

}  // namespace

LlmVendorChooser::LlmVendorChooser(std::function<void(const LlmVendor&)> onPick)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), onPick_(std::move(onPick)) {
  button_ = Gtk::make_managed<Gtk::MenuButton>();
  button_->get_style_context()->add_class("llm-vendor-button");
  button_->get_accessible()->set_name("选择模型厂商");
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kVendorIconGap);
  shown_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  inner->pack_start(*shown_, Gtk::PACK_EXPAND_WIDGET);
  auto* arrow = Gtk::make_managed<Gtk::Image>();
  arrow->set_from_icon_name("pan-down-symbolic", Gtk::ICON_SIZE_MENU);
  arrow->get_style_context()->add_class("llm-arrow");
  inner->pack_end(*arrow, Gtk::PACK_SHRINK);
  button_->add(*inner);
  pack_start(*button_, Gtk::PACK_EXPAND_WIDGET);

  popover_ = Gtk::make_managed<Gtk::Popover>(*button_);
  popover_->set_position(Gtk::POS_BOTTOM);
  auto* scroll = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroll->set_max_content_height(kVendorListMaxHeight);
  // A short list takes its own height; past kVendorListMaxHeight it stops growing and scrolls.
  scroll->set_propagate_natural_height(true);
  scroll->set_size_request(kVendorListWidth, -1);
  list_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  scroll->add(*list_);
  // The popover itself stays hidden until opened, so its content has to be made visible here.
  scroll->show_all();
  popover_->add(*scroll);
  button_->set_popover(*popover_);
  // With selected_ at -1 and an empty llmName_ this puts an empty label in the button until the
  // first update().
  showSelection();
}

void LlmVendorChooser::update(const std::vector<LlmVendor>& vendors, const std::string& llmName) {
  bool sameVendors = vendors.size() == vendors_.size();
  // Different sizes skip the loop, which keeps vendors_[i] in range; otherwise it stops at the
  // first vendor that differs.
  for (std::size_t i = 0; sameVendors && i < vendors.size(); ++i) {
    sameVendors = vendors[i].id == vendors_[i].id && vendors[i].name == vendors_[i].name &&
                  vendors[i].icon == vendors_[i].icon;
  }
  // Stored before rebuildItems(), which reads vendors_ and not the argument.
  vendors_ = vendors;
  if (!sameVendors) rebuildItems();
  int selected = -1;
  for (std::size_t i = 0; i < vendors_.size(); ++i) {
    // The first match wins: with display names A, B, B and llmName B, selected becomes 1. Without
    // a match it stays -1.
    if (vendors_[i].displayName() == llmName) {
      selected = static_cast<int>(i);
      break;
    }
  }
  // A changed list redraws even when index and name are equal, since the shown vendor's icon may
  // be another one.
  if (sameVendors && selected == selected_ && llmName == llmName_) return;
  selected_ = selected;
  llmName_ = llmName;
  showSelection();
}

// items_ and itemIcons_ run parallel to vendors_ and are cleared with the widgets, because items_
// holds plain pointers to them. The tap handlers capture only the index, which fits as long as the
// items are rebuilt with each changed list.
void LlmVendorChooser::rebuildItems() {
  ui::discardChildren(*list_);
  items_.clear();
  itemIcons_.clear();
  for (std::size_t i = 0; i < vendors_.size(); ++i) {
    auto* tap = Gtk::make_managed<ui::TapArea>([this, i] { choose(i); }, vendors_[i].displayName());
    auto* line = vendorLine(vendors_[i]);
    line->get_style_context()->add_class("llm-vendor-row");
    tap->add(*line);
    tap->show_all();
    list_->pack_start(*tap, Gtk::PACK_SHRINK);
    items_.push_back(tap);
    itemIcons_.push_back(!vendors_[i].icon.empty());
  }
}

void LlmVendorChooser::showSelection() {
  ui::discardChildren(*shown_);
  if (selected_ >= 0) {
    shown_->pack_start(*vendorLine(vendors_[static_cast<std::size_t>(selected_)]),
                       Gtk::PACK_EXPAND_WIDGET);
  } else {
    auto* text = Gtk::make_managed<Gtk::Label>(llmName_);
    text->set_xalign(0);
    text->set_ellipsize(Pango::ELLIPSIZE_END);
    shown_->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  }
  shown_->show_all();
}

std::string LlmVendorChooser::shownText() const {
  if (selected_ >= 0) return vendors_[static_cast<std::size_t>(selected_)].displayName();
  return llmName_;
}

Gtk::Widget* LlmVendorChooser::item(std::size_t i) const {
  return i < items_.size() ? items_[i] : nullptr;
}

bool LlmVendorChooser::itemHasIcon(std::size_t i) const {
  return i < itemIcons_.size() && itemIcons_[i];
}

bool LlmVendorChooser::listOpen() const { return popover_->get_visible(); }

void LlmVendorChooser::choose(std::size_t i) {
  if (i >= vendors_.size()) return;
  popover_->popdown();
  // Copied because the callback may lead back into update(), which replaces vendors_ and would
  // leave a reference dangling.
  const LlmVendor vendor = vendors_[i];
  if (onPick_) onPick_(vendor);
}

}  // namespace bots
