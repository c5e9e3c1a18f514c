// BotSettingsChooser: the small dialog a bot's creator opens from the bot's chat header to
// choose between the LLM bot settings and the developer settings of that bot.
//
//   bots::openBotSettingsChooser(container, anyWidgetInWindow);   // for the open chat
//
// installLlmSettings() fills the chat header's slot with it. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "ui/dialogs/dialog_host.h"

namespace core {
class Container;
}

namespace ui {
class TapArea;
}

namespace bots {

inline constexpr int kChooserMaxWidth = 400;
inline constexpr int kChooserSideMargin = 28;
inline constexpr char kChooserTitle[] = "选择机器人设置类型";
inline constexpr char kLlmOptionTitle[] = "大模型机器人设置";
inline constexpr char kLlmOptionText[] = "无需代码开发，直接配置即可轻松实现智能体机器人";
inline constexpr char kDevOptionTitle[] = "机器人开发设置";
inline constexpr char kDevOptionText[] = "需要代码开发，开发文档请参考栎桥官网";

class BotSettingsChooser : public Gtk::Box {
 public:
  BotSettingsChooser(ui::DialogRoute& route, core::Container& container, std::string botId);

  const std::string& botId() const { return botId_; }
  ui::TapArea& llmOption() { return *llmOption_; }
  ui::TapArea& developerOption() { return *devOption_; }

 private:
  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string botId_;
  ui::TapArea* llmOption_ = nullptr;
  ui::TapArea* devOption_ = nullptr;
};

// The chooser for the open chat over `context`'s window; nothing without an open chat.
std::shared_ptr<ui::DialogRoute> openBotSettingsChooser(core::Container& container,
                                                        Gtk::Widget& context);
// Closes `chooser`, then shows the LLM settings of `botId` (a tap outside leaves it open).
void openLlmBotSettings(ui::DialogRoute& chooser, core::Container& container,
                        const std::string& botId);
// Closes `chooser`, then the developer settings once the user's bot list confirms the bot.
void openBotDeveloperSettings(ui::DialogRoute& chooser, const std::string& botId);

// Fills the chat header's bot settings slot. Called once at start-up.
void installLlmSettings();

}  // namespace bots
