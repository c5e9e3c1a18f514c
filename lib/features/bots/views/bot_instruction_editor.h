// BotInstructionEditor ("添加指令" / "编辑指令"): one instruction's name, description, type
// and, for an ordinary instruction, the input box's default and hint texts. "确认" checks
// the trimmed name, creates or edits the instruction under the loading overlay and on
// success runs `onSaved`; a failure keeps everything typed.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class ComboBoxText;
class Entry;
}  // namespace Gtk

namespace bots {

inline constexpr char kInstructionNameMissing[] = "请输入指令名称";

// (value, label) of the types offered, in order.
const std::vector<std::pair<int, std::string>>& instructionTypeChoices();

class BotInstructionEditor : public Gtk::Box {
 public:
  BotInstructionEditor(ui::DialogRoute& route, std::string botId,
                       std::optional<nlohmann::json> instruction, std::function<void()> onSaved);
  ~BotInstructionEditor() override;

  int instructionType() const { return instructionType_; }
  void setInstructionType(int type);
  // The default and hint fields show (type 1 only).
  bool extraFieldsShown() const;
  // "确认"; ignored while a save runs.
  void save();
  bool saving() const { return saving_; }

  Gtk::Entry& nameField() { return *name_; }
  Gtk::Entry& descField() { return *desc_; }
  Gtk::Entry& defaultField() { return *default_; }
  Gtk::Entry& hintField() { return *hint_; }
  Gtk::ComboBoxText& typeChooser() { return *type_; }

 private:
  core::Task<void> send();

  std::weak_ptr<ui::DialogRoute> route_;
  std::string botId_;
  std::optional<nlohmann::json> instruction_;
  std::function<void()> onSaved_;
  int instructionType_ = 1;
  Gtk::Entry* name_ = nullptr;
  Gtk::Entry* desc_ = nullptr;
  Gtk::Entry* default_ = nullptr;
  Gtk::Entry* hint_ = nullptr;
  Gtk::ComboBoxText* type_ = nullptr;
  Gtk::Widget* extraRows_ = nullptr;
  bool saving_ = false;  // one save at a time: the overlay does not cover dialogs
  core::TaskScope tasks_;
};

}  // namespace bots
