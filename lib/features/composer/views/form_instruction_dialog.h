// FormInstructionDialog: the form of a form instruction. It shows one row per field of the
// definition (label, then the control of the field's type, or "请下载新版本查看" for a type
// this version does not know) and the buttons "关 闭" and "发 送". Edits change only the
// dialog's value records; "发 送" hands the form JSON to `onSend`, "关 闭" calls `onClose`,
// and both close the dialog. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "features/composer/form_values.h"

namespace ui {
class DialogRoute;
}

namespace composer {

inline constexpr char kFormCloseText[] = "关 闭";
inline constexpr char kFormSendText[] = "发 送";

class FormInstructionDialog : public Gtk::Box {
 public:
  // `height`: the window's height, which the dialog and its list follow.
  FormInstructionDialog(std::string customJson, std::function<void(std::string)> onSend,
                        std::function<void()> onClose, int height);

  // "发 送" and "关 闭".
  void submitFormDialog();
  void closeFormDialog();

  // Closes the dialog's layer; the opener sets it.
  std::function<void()> closeDialog;

  const FormValues& values() const { return values_; }

 private:
  Gtk::Widget* buildRow(std::size_t field);
  Gtk::Widget* buildControl(std::size_t field, nlohmann::ordered_json& record);

  std::function<void(std::string)> onSend_;
  std::function<void()> onClose_;
  FormValues values_;
  bool done_ = false;
};

// Shows the dialog as a modal layer over the window of `context`; a click beside it or
// Escape does not close it.
std::shared_ptr<ui::DialogRoute> openFormInstructionDialog(Gtk::Widget& context,
                                                           std::string customJson,
                                                           std::function<void(std::string)> onSend,
                                                           std::function<void()> onClose);

}  // namespace composer
