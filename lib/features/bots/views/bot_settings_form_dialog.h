// BotSettingsFormDialog: a group member fills in a bot's settings form for one chat. It
// loads the form with the values last saved for that chat, shows one row per field (label,
// then the control of the field's type), and "保 存" hands the saved form (JSON text) to
// the caller's callback and closes at once; "关 闭" closes without it. "保 存" stays
// disabled until the load has succeeded: a failed load shows "设置表单加载失败" and never
// hands back an empty form in place of the member's values. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "features/bots/bot_settings_form_model.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace bots {

inline constexpr int kSettingsFormDialogWidth = 600;
inline constexpr char kSettingsFormLoadFailed[] = "设置表单加载失败";
inline constexpr char kSettingsFormCloseText[] = "关 闭";
inline constexpr char kSettingsFormSaveText[] = "保 存";

class BotSettingsFormDialog : public Gtk::Box {
 public:
  // `windowHeight`: the height the dialog and its list follow.
  BotSettingsFormDialog(ui::DialogRoute& route, std::string chatId, std::string botId,
                        std::function<void(const std::string&)> onSave, int windowHeight);
  ~BotSettingsFormDialog() override;

  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  bool loadFailed() const { return failed_; }
  const std::vector<BotSettingsValue>& values() const { return values_; }
  // The row of field `index`, or null.
  Gtk::Widget* row(std::size_t index) const;
  Gtk::Button& saveButton() const { return *save_; }

  // "保 存" and "关 闭".
  void saveForm();
  void closeForm();

 private:
  core::Task<void> loadBotUserSettings();
  void rebuild();
  Gtk::Widget* buildRow(std::size_t index);
  Gtk::Widget* buildControl(std::size_t index);
  void showStatus(const std::string& text, const char* cssClass);

  std::weak_ptr<ui::DialogRoute> route_;
  std::string chatId_;
  std::string botId_;
  std::function<void(const std::string&)> onSave_;
  nlohmann::ordered_json fields_ = nlohmann::ordered_json::array();
  std::vector<BotSettingsValue> values_;
  Gtk::Box* rows_ = nullptr;
  Gtk::Button* save_ = nullptr;
  bool loading_ = true;
  bool loaded_ = false;
  bool failed_ = false;
  core::TaskScope tasks_;
};

// Opens the dialog over the window of `context`; a tap outside does not close it.
std::shared_ptr<ui::DialogRoute> openBotSettingsFormDialog(
    Gtk::Widget& context, const std::string& chatId, const std::string& botId,
    std::function<void(const std::string&)> onSave);

}  // namespace bots
