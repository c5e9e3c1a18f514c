// The region picker: three columns (province, city, district) of China's divisions, dark
// scheme, preset to a stored district code.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "features/account/region_data.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class ListBox;
}

namespace account {

struct RegionChoice {
  std::string province;
  std::string city;
  std::string district;
  std::string code;  // the district's six-digit code
  bool operator==(const RegionChoice&) const = default;
};

class RegionPicker : public Gtk::Box {
 public:
  RegionPicker(ui::DialogRoute& route, const std::vector<RegionEntry>& regions,
               const std::string& presetCode);

  // The three columns, for keyboard and tests: selecting a row is choosing it.
  Gtk::ListBox& provinces() { return *columns_[0]; }
  Gtk::ListBox& cities() { return *columns_[1]; }
  Gtk::ListBox& districts() { return *columns_[2]; }
  RegionChoice choice() const;

 private:
  void fill(int column, const std::vector<RegionEntry>& entries, std::size_t selected);
  void chosen(int column, int index);
  void scrollToSelected(int column);

  const std::vector<RegionEntry>& regions_;
  std::size_t selected_[3] = {0, 0, 0};
  Gtk::ListBox* columns_[3] = {};
  bool scrollPending_[3] = {false, false, false};
  bool filling_ = false;
};

std::shared_ptr<ui::DialogRoute> openRegionPicker(Gtk::Widget& context,
                                                  const std::string& presetCode,
                                                  std::function<void(RegionChoice)> onPicked);

}  // namespace account
