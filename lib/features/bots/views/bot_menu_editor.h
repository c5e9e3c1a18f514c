// BotMenuEditor ("添加菜单" / "编辑菜单"): one quick-menu entry's name, type, for a plain
// button its action, and the parameter (a link's address or a drop-down's options, split
// by "#"). "确认" runs the checks in order, creates or edits the entry under the loading
// overlay and on success runs `onSaved`; a failure keeps everything typed. The action and
// the parameter are sent whatever the type; a stored action the editor does not offer is
// kept until the user picks one.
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
class Label;
}  // namespace Gtk

namespace bots {

inline constexpr char kMenuNameMissing[] = "请输入菜单名称";
inline constexpr char kMenuOptionsMissing[] = "请输入下拉选项";
inline constexpr char kMenuLinkMissing[] = "请输入链接地址";

const std::vector<std::pair<int, std::string>>& menuTypeChoices();
const std::vector<std::pair<int, std::string>>& menuActionChoices();

class BotMenuEditor : public Gtk::Box {
 public:
  BotMenuEditor(ui::DialogRoute& route, std::string botId, std::optional<nlohmann::json> menu,
                std::function<void()> onSaved);
  ~BotMenuEditor() override;

  int menuType() const { return menuType_; }
  int menuAction() const { return menuAction_; }
  void setMenuType(int type);
  void setMenuAction(int action);
  bool actionShown() const;
  bool paramShown() const;
  // "下拉选项" or "链接地址".
  std::string paramLabel() const;
  // "确认"; ignored while a save runs.
  void save();
  bool saving() const { return saving_; }

  Gtk::Entry& nameField() { return *name_; }
  Gtk::Entry& paramField() { return *param_; }
  Gtk::ComboBoxText& typeChooser() { return *type_; }
  Gtk::ComboBoxText& actionChooser() { return *action_; }

 private:
  void syncForm();
  core::Task<void> send();

  std::weak_ptr<ui::DialogRoute> route_;
  std::string botId_;
  std::optional<nlohmann::json> menu_;
  std::function<void()> onSaved_;
  int menuType_ = 1;
  int menuAction_ = 1;
  Gtk::Entry* name_ = nullptr;
  Gtk::Entry* param_ = nullptr;
  Gtk::ComboBoxText* type_ = nullptr;
  Gtk::ComboBoxText* action_ = nullptr;
  Gtk::Widget* actionRow_ = nullptr;
  Gtk::Widget* paramRow_ = nullptr;
  Gtk::Label* paramCaption_ = nullptr;
  bool syncing_ = false;
  bool saving_ = false;  // one save at a time: the overlay does not cover dialogs
  core::TaskScope tasks_;
};

}  // namespace bots
