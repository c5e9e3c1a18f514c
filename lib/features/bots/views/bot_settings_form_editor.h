// BotSettingsFormEditor ("机器人设置"): a bot's owner designs the bot's settings form. One
// card per field with its property boxes and a remove icon, "增加输入项" with the palette's
// six types, and a live preview under them that follows every keystroke and stores nothing.
// "保存" sends the whole list as the bot's settingJson under the loading overlay; success
// closes the editor, a refusal or a failed request keeps every edit. Members the editor does
// not know stay in the definitions. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace Gtk {
class Button;
class Popover;
}  // namespace Gtk

namespace ui {
class DialogRoute;
}

namespace bots {

inline constexpr int kSettingsFormEditorWidth = 700;
inline constexpr int kSettingsFormEditorHeight = 650;
inline constexpr char kSettingsFormNoFields[] = "暂无配置项";
inline constexpr char kSettingsFormNoLabel[] = "标签未输入";

class BotSettingsFormEditor : public Gtk::Box {
 public:
  // `fields`: the bot's definitions (a JSON array; anything else counts as none).
  BotSettingsFormEditor(ui::DialogRoute& route, std::string botId, nlohmann::ordered_json fields);
  ~BotSettingsFormEditor() override;

  const nlohmann::ordered_json& fields() const { return fields_; }
  // Appends a field of palette entry `paletteIndex` with a fresh id.
  void addField(std::size_t paletteIndex);
  void removeField(std::size_t index);
  // propsValue[key] := text, then the preview follows.
  void setProp(std::size_t index, const std::string& key, const std::string& text);
  // "保存"; ignored while a save runs.
  void save();
  bool saving() const { return saving_; }

  // The card of field `index`, or null.
  Gtk::Widget* card(std::size_t index) const;
  Gtk::Widget& preview() const { return *preview_; }
  Gtk::Button& addButton() const { return *addButton_; }
  Gtk::Popover& paletteMenu() const { return *paletteMenu_; }

 private:
  void rebuildCards();
  void rebuildPreview();
  Gtk::Widget* buildCard(std::size_t index);
  Gtk::Widget* buildPreviewRow(const nlohmann::ordered_json& field);
  core::Task<void> send();

  std::weak_ptr<ui::DialogRoute> route_;
  std::string botId_;
  nlohmann::ordered_json fields_;
  Gtk::Box* cards_ = nullptr;
  Gtk::Box* preview_ = nullptr;
  Gtk::Button* addButton_ = nullptr;
  Gtk::Popover* paletteMenu_ = nullptr;
  bool rebuildPending_ = false;
  bool saving_ = false;  // one save at a time: the overlay does not cover dialogs
  core::TaskScope tasks_;
};

// Opens the editor over the window of `context`; a tap outside closes it.
std::shared_ptr<ui::DialogRoute> openBotSettingsFormEditor(Gtk::Widget& context,
                                                           const std::string& botId,
                                                           nlohmann::ordered_json fields);

}  // namespace bots
