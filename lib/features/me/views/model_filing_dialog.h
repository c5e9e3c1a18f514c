// The list of generative-model filings, over the about page; no buttons, a click outside
// closes it.
//
//   me::showModelFilingDialog(widget);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <vector>

namespace ui {
class DialogRoute;
}

namespace me {

inline constexpr int kModelFilingDialogWidth = 380;
inline constexpr int kModelFilingDialogHeight = 550;

class ModelFilingDialog : public Gtk::Box {
 public:
  ModelFilingDialog();

  // One box per filing row, in order: the row's title and value labels.
  const std::vector<Gtk::Box*>& rows() const { return rows_; }

 private:
  std::vector<Gtk::Box*> rows_;
};

std::shared_ptr<ui::DialogRoute> showModelFilingDialog(Gtk::Widget& context);

}  // namespace me
