/*
 * Builds the cards and tappable rows of the network information page, along with their style
 * sheet. An InfoCard turns label and value pairs into InfoRows, and an InterfaceCard turns one
 * interface's addresses into AddressRows. Both pass the same copy action down to their rows, which
 * call it when tapped, so nothing here touches the clipboard itself. The row and card constructors
 * first make sure that the styles are installed, so they can be created in any order. Content is
 * fixed at construction; new data means new widgets.
 */
#include "features/files/views/network_info_rows.h"

#include <gtk/gtk.h>
#include <gtkmm/separator.h>

#include "ui/common/kit_css.h"
#include "ui/theme/assets.h"

namespace files {

namespace {

// A shared minimum width, so that short labels of different lengths leave the values starting from
// one column.
constexpr int kInfoLabelWidth = 80;
constexpr int kValueLines = 2;
constexpr char kCopyIcon[] = "edit-copy-symbolic";
constexpr char kLanLabel[] = "内网";
constexpr char kLinkLocalText[] = "本地链路";

// Names with @ are colours that must be defined by the application's theme. The palette argument
// is not read, so the text is the same for each palette.
std::string networkInfoCss(const ui::AppPalette&) {
  std::string css;
  css += ".netinfo-page { background-color: @dialogSurface; border-radius: 12px; }\n";
  css += ".netinfo-top { padding: 12px 16px; border-bottom: 1px solid @borderLight; }\n";
  css += ".netinfo-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  css +=
      "button.netinfo-refresh { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; padding: 4px; }\n";
  css += "button.netinfo-refresh image { color: @textSecondary; }\n";
  css += "button.netinfo-refresh:disabled image { color: #9CA3AF; }\n";
  css += ".netinfo-body { padding: 16px; }\n";
  css +=
      ".netinfo-card { background-color: @surface; border-radius: 12px;"
      " box-shadow: 0 1px 4px alpha(black, 0.08); border: 1px solid alpha(@border, 0.6); }\n";
  css += ".netinfo-summary { padding: 16px; }\n";
  css += ".netinfo-summary-icon { color: @accent; }\n";
  css += ".netinfo-summary-icon.offline { color: #9CA3AF; }\n";
  css += ".netinfo-summary-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  css += ".netinfo-summary-subtitle { font-size: 13px; color: @textSecondary; }\n";
  css += ".netinfo-section { margin-top: 16px; margin-bottom: 8px; }\n";
  css += ".netinfo-section label { font-size: 14px; font-weight: 600; color: @textHeading; }\n";
  css += ".netinfo-section image { color: @accent; }\n";
  css += ".netinfo-row { padding: 12px 14px; }\n";
  css += ".netinfo-row-label { font-size: 13px; color: @textSecondary; }\n";
  css += ".netinfo-row-value { font-size: 13px; color: @textPrimary; }\n";
  css += ".netinfo-copy { color: @textSecondary; }\n";
  // Two classes outrank the single-class colours above, so a pending row is grey whatever the
  // order of the rules. The class sits on the row and reaches the value and icon as descendants.
  css +=
      ".netinfo-pending .netinfo-row-value, .netinfo-pending .netinfo-copy { color: #9CA3AF; }\n";
  css += ".netinfo-divider { background-color: @separator; min-height: 1px; }\n";
  css += ".netinfo-iface-header { padding: 12px 14px 6px 14px; }\n";
  css +=
      ".netinfo-iface-badge { background-color: alpha(@accent, 0.12); color: @accent;"
      " border-radius: 6px; padding: 2px 8px; font-size: 12px; font-weight: 600; }\n";
  css += ".netinfo-iface-count { font-size: 12px; color: @textHint; }\n";
  css += ".netinfo-no-address { font-size: 13px; color: #9CA3AF; padding: 8px 14px 14px 14px; }\n";
  css += ".netinfo-address { padding: 10px 14px; }\n";
  css += ".netinfo-address-text { font-size: 13px; color: @textPrimary; }\n";
  css += ".netinfo-address-iface { font-size: 11px; color: #9CA3AF; }\n";
  css +=
      ".netinfo-chip { border-radius: 4px; padding: 1px 6px; font-size: 10px; font-weight: 600; "
      "}\n";
  css += ".netinfo-chip-lan { color: #3B82F6; background-color: alpha(#3B82F6, 0.12); }\n";
  css += ".netinfo-chip-link { color: #9CA3AF; background-color: alpha(#9CA3AF, 0.12); }\n";
  css += ".netinfo-chip-public { color: @accent; background-color: alpha(@accent, 0.12); }\n";
  css += ".netinfo-placeholder { padding: 32px 0; }\n";
  css += ".netinfo-placeholder label { font-size: 13px; color: @textHint; }\n";
  css += ".netinfo-placeholder image { color: #9CA3AF; }\n";
  return css;
}

// An empty box has no height of its own; the 1px min-height of its style class is what makes the
// line visible.
Gtk::Widget* netinfoDivider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("netinfo-divider");
  return line;
}

// Limits a value to two lines with an ellipsis. The line limit needs both wrapping and ellipsizing
// to work, and breaking inside words matters because a long IPv6 address has no spaces.
void netinfoTwoLines(Gtk::Label& label) {
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_lines(kValueLines);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
}

}  // namespace

// Called from each constructor that uses these styles, so repeated calls must be cheap.
void ensureNetworkInfoCss() {
  ui::ensureKitCss("files-network-info", networkInfoCss);
  // The placeholder's hourglass and inbox are our own drawings.
  static const bool iconsAdded = [] {
    // The static initializer runs once per process; without it, each row built would append the
    // same folder to the icon search path again.
    if (GtkIconTheme* theme = gtk_icon_theme_get_default()) {
      gtk_icon_theme_append_search_path(theme, ui::assetPath("icons").c_str());
    }
    return true;
  }();
  (void)iconsAdded;
}

// The base class is initialized before the members, so it reads label and value while they are
// still intact. After the moves the body has to use label_ and value_, since the parameters no
// longer hold the text.
InfoRow::InfoRow(std::string label, std::string value, bool isLast, NetworkCopyAction copy)
    : ui::TapArea({}, label + " " + value),
      label_(std::move(label)),
      value_(std::move(value)),
      copy_(std::move(copy)) {
  ensureNetworkInfoCss();
  setOnTap([this] {
    // A pending row ignores taps, so the pending text is never passed on to be copied. An empty
    // copy action is skipped too, since calling it would throw.
    if (!pending() && copy_) copy_(value_, label_);
  });
  // Set once, which is enough because value_ is not changed after construction here.
  setHandCursor(!pending());
  line_.get_style_context()->add_class("netinfo-row");
  labelLabel_.set_text(label_);
  labelLabel_.set_size_request(kInfoLabelWidth, -1);
  labelLabel_.set_xalign(0);
  labelLabel_.set_valign(Gtk::ALIGN_CENTER);
  labelLabel_.get_style_context()->add_class("netinfo-row-label");
  valueLabel_.set_text(value_);
  netinfoTwoLines(valueLabel_);
  // The alignment moves the text block to the right edge, while the justification lines up the
  // wrapped lines within it; a two-line value needs both.
  valueLabel_.set_xalign(1);
  valueLabel_.set_justify(Gtk::JUSTIFY_RIGHT);
  valueLabel_.set_valign(Gtk::ALIGN_CENTER);
  valueLabel_.get_style_context()->add_class("netinfo-row-value");
  copyIcon_.set_from_icon_name(kCopyIcon, Gtk::ICON_SIZE_MENU);
  copyIcon_.get_style_context()->add_class("netinfo-copy");
  copyIcon_.set_valign(Gtk::ALIGN_CENTER);
  line_.pack_start(labelLabel_, Gtk::PACK_SHRINK);
  line_.pack_start(valueLabel_, Gtk::PACK_EXPAND_WIDGET);
  line_.pack_start(copyIcon_, Gtk::PACK_SHRINK);
  if (pending()) get_style_context()->add_class("netinfo-pending");
  column_.pack_start(line_, Gtk::PACK_SHRINK);
  // Dividers separate rows, so the last one has none and the card ends at its border.
  if (!isLast) column_.pack_start(*netinfoDivider(), Gtk::PACK_SHRINK);
  add(column_);
  show_all();
}

// Pending is judged from the text itself, with no separate flag, so a caller marks a row as
// pending just by passing the pending text.
bool InfoRow::pending() const { return isPendingNetworkValue(value_); }

InfoCard::InfoCard(const std::vector<std::pair<std::string, std::string>>& rows,
                   NetworkCopyAction copy)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureNetworkInfoCss();
  get_style_context()->add_class("netinfo-card");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // With five rows, i = 4 gives 4 + 1 == 5, so only the fifth is built as last. Each row
    // receives its own copy of the action, and no rows leave an empty card.
    pack_start(
        *Gtk::make_managed<InfoRow>(rows[i].first, rows[i].second, i + 1 == rows.size(), copy),
        Gtk::PACK_SHRINK);
  }
  show_all();
}

// Reads the rows back from the container in packing order, so no second list has to be kept. The
// const_cast is needed because the const form of get_children yields const widgets, while callers
// receive rows they may change.
std::vector<InfoRow*> InfoCard::rows() const {
  std::vector<InfoRow*> out;
  for (auto* child : const_cast<InfoCard*>(this)->get_children()) {
    if (auto* row = dynamic_cast<InfoRow*>(child)) out.push_back(row);
  }
  return out;
}

// Picks the chip's colours by searching for a marker anywhere in the label. The LAN marker is
// tested first, so a label holding both counts as LAN. Any other label, an empty one included,
// gets the public style.
std::string networkChipClass(const std::string& label) {
  if (label.find(kLanLabel) != std::string::npos) return "netinfo-chip-lan";
  if (label.find(kLinkLocalText) != std::string::npos) return "netinfo-chip-link";
  return "netinfo-chip-public";
}

// As in InfoRow, the base class takes the address before entry is moved into entry_, and the body
// reads only entry_.
AddressRow::AddressRow(InterfaceAddressEntry entry, bool isLast, NetworkCopyAction copy)
    : ui::TapArea({}, entry.address), entry_(std::move(entry)), copy_(std::move(copy)) {
  ensureNetworkInfoCss();
  setOnTap([this] {
    // The address serves as both value and label, since the row has no separate caption. There is
    // no pending check, unlike InfoRow, and for that reason the hand cursor is set
    // unconditionally.
    if (copy_) copy_(entry_.address, entry_.address);
  });
  setHandCursor(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  body->get_style_context()->add_class("netinfo-address");
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* address = Gtk::make_managed<Gtk::Label>(entry_.address);
  netinfoTwoLines(*address);
  address->set_xalign(0);
  address->get_style_context()->add_class("netinfo-address-text");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(kCopyIcon, Gtk::ICON_SIZE_MENU);
  icon->get_style_context()->add_class("netinfo-copy");
  first->pack_start(*address, Gtk::PACK_EXPAND_WIDGET);
  first->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* name = Gtk::make_managed<Gtk::Label>(entry_.interfaceName);
  name->get_style_context()->add_class("netinfo-address-iface");
  second->pack_start(*name, Gtk::PACK_SHRINK);
  // The label is optional: without one no chip is made and the second line holds just the
  // interface name.
  if (entry_.label) {
    chip_ = Gtk::make_managed<Gtk::Label>(*entry_.label);
    chip_->get_style_context()->add_class("netinfo-chip");
    // This adds only the colours; shape and font come from the common chip class, so both are
    // needed.
    chip_->get_style_context()->add_class(networkChipClass(*entry_.label));
    second->pack_start(*chip_, Gtk::PACK_SHRINK);
  }
  body->pack_start(*first, Gtk::PACK_SHRINK);
  body->pack_start(*second, Gtk::PACK_SHRINK);
  column->pack_start(*body, Gtk::PACK_SHRINK);
  if (!isLast) column->pack_start(*netinfoDivider(), Gtk::PACK_SHRINK);
  add(*column);
  show_all();
}

// Lays out a header with the interface's name and address count, then one row per address. The
// interface is only read during construction, so the card does not depend on it afterwards.
InterfaceCard::InterfaceCard(const NetworkInterface& interface, const NetworkCopyAction& copy)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureNetworkInfoCss();
  get_style_context()->add_class("netinfo-card");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  header->get_style_context()->add_class("netinfo-iface-header");
  auto* badge = Gtk::make_managed<Gtk::Label>(interface.name);
  badge->get_style_context()->add_class("netinfo-iface-badge");
  count_.set_text(std::to_string(interface.addresses.size()) + " 个地址");
  count_.get_style_context()->add_class("netinfo-iface-count");
  header->pack_start(*badge, Gtk::PACK_SHRINK);
  header->pack_end(count_, Gtk::PACK_SHRINK);
  pack_start(*header, Gtk::PACK_SHRINK);
  // With no addresses the header reads 0 and this line fills the card; the loop below then does
  // nothing.
  if (interface.addresses.empty()) {
    auto* none = Gtk::make_managed<Gtk::Label>("无地址");
    none->set_xalign(0);
    none->get_style_context()->add_class("netinfo-no-address");
    pack_start(*none, Gtk::PACK_SHRINK);
  }
  for (std::size_t i = 0; i < interface.addresses.size(); ++i) {
    // labelAddress combines the raw address with the interface name into the entry the row shows.
    // With two addresses, the row for i = 0 has a divider and the one for i = 1 does not.
    auto* row =
        Gtk::make_managed<AddressRow>(labelAddress(interface.addresses[i].address, interface.name),
                                      i + 1 == interface.addresses.size(), copy);
    // rows_ keeps plain pointers in address order; the rows are managed widgets whose lifetime
    // belongs to the card they are packed into.
    rows_.push_back(row);
    pack_start(*row, Gtk::PACK_SHRINK);
  }
  show_all();
}

}  // namespace files
