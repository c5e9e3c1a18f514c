// Bottom sheets: a panel on the window's bottom edge over the dialog barrier, with a title
// band and rows to choose from. A tap on the barrier or Escape closes it without a choice.
//
//   ui::showChoiceSheet(widget, "群商店入口位置", {{"关", true}, {"悬浮", false}},
//                       [](int index) { ... });  // the sheet is closed when this runs
//
// pushBottomSheet takes any body for sheets of other shapes. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_host.h"

namespace ui {

inline constexpr int kBottomSheetMaxWidth = 640;
// The most of the window's height a sheet takes unless it asks for another share.
inline constexpr double kBottomSheetHeightShare = 0.6;

// The sheet's surface: the title band (sheet colours) above `body`.
class BottomSheet : public Gtk::Box {
 public:
  BottomSheet(const std::string& title, Gtk::Widget& body);
  // A sheet whose body brings its own header: no title band; `name` is its accessible name.
  BottomSheet(Gtk::Widget& body, const std::string& name);
};

// Shows the BottomSheet that `build` answers (managed), on the bottom edge of the window of
// `context`, taking at most `heightShare` of the window's height.
std::shared_ptr<DialogRoute> pushBottomSheet(Gtk::Widget& context,
                                             const std::function<BottomSheet*(DialogRoute&)>& build,
                                             std::function<void(std::any)> onClose = {},
                                             double heightShare = kBottomSheetHeightShare);

struct SheetChoice {
  std::string label;
  bool checked = false;  // carries the check mark
};

// One row per choice; a tap closes the sheet, then `chosen` gets the row's index.
std::shared_ptr<DialogRoute> showChoiceSheet(Gtk::Widget& context, const std::string& title,
                                             std::vector<SheetChoice> choices,
                                             std::function<void(int index)> chosen);

}  // namespace ui
