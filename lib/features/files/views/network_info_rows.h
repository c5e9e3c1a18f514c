// The pieces of the network information page: a rounded card of label/value rows, one such
// row, and one address line of an interface card.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "features/files/network_info.h"
#include "ui/common/tap_area.h"

namespace files {

// (value, label): what a tapped row hands to the copy action.
using NetworkCopyAction = std::function<void(const std::string& value, const std::string& label)>;

void ensureNetworkInfoCss();

// Label in an 80 px column, the value right-aligned (two lines at most), a copy icon. A pending
// value (empty or "Loading...") is grey and a tap on it copies nothing.
class InfoRow : public ui::TapArea {
 public:
  InfoRow(std::string label, std::string value, bool isLast, NetworkCopyAction copy);

  const std::string& label() const { return label_; }
  const std::string& value() const { return value_; }
  bool pending() const;
  Gtk::Label& valueLabel() { return valueLabel_; }

 private:
  std::string label_;
  std::string value_;
  NetworkCopyAction copy_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Label labelLabel_;
  Gtk::Label valueLabel_;
  Gtk::Image copyIcon_;
};

// A rounded card with one InfoRow per (label, value), dividers between them.
class InfoCard : public Gtk::Box {
 public:
  InfoCard(const std::vector<std::pair<std::string, std::string>>& rows, NetworkCopyAction copy);

  std::vector<InfoRow*> rows() const;
};

// The address (two lines at most) with a copy icon; under it the interface name and, when the
// entry has one, a chip with its label. A tap copies the address.
class AddressRow : public ui::TapArea {
 public:
  AddressRow(InterfaceAddressEntry entry, bool isLast, NetworkCopyAction copy);

  const InterfaceAddressEntry& entry() const { return entry_; }
  // The chip, or null without a label.
  Gtk::Label* chip() { return chip_; }

 private:
  InterfaceAddressEntry entry_;
  NetworkCopyAction copy_;
  Gtk::Label* chip_ = nullptr;
};

// The chip's CSS class by label text: "netinfo-chip-lan" (blue), "netinfo-chip-link" (grey),
// "netinfo-chip-public" (the accent colour).
std::string networkChipClass(const std::string& label);

// An interface: its name in a badge, "N 个地址" at the right, then its address lines or
// "无地址".
class InterfaceCard : public Gtk::Box {
 public:
  InterfaceCard(const NetworkInterface& interface, const NetworkCopyAction& copy);

  std::vector<AddressRow*> addressRows() const { return rows_; }
  Gtk::Label& countLabel() { return count_; }

 private:
  Gtk::Label count_;
  std::vector<AddressRow*> rows_;
};

}  // namespace files
