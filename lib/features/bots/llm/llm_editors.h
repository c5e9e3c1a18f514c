// The two small editors of the LLM bot settings page: one MCP server and one prompt
// variable. Each is a modal dialog that calls no endpoint; its result (the entry's JSON
// object) reaches the caller through `done`, nothing when the dialog closes otherwise.
//
//   bots::openMcpServerEditor(widget, std::nullopt, [](std::optional<bots::McpServerEntry> e)
//   {...}); bots::openLlmVariableEditor(widget, "input", std::nullopt, [](auto v) {...});
//
// The MCP configuration is stored as typed (trimmed): nothing in it is fetched, started or
// connected to. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async/clock.h"
#include "features/bots/llm/llm_settings.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class ComboBoxText;
class Entry;
class Label;
class Popover;
class TextView;
}  // namespace Gtk

namespace bots {

inline constexpr int kMcpEditorWidth = 450;
inline constexpr int kVariableEditorWidth = 500;
inline constexpr double kLlmDialogHeightShare = 0.7;

inline constexpr char kMcpHelpText[] =
    "填写 MCP 服务提供的 JSON 配置，可通过 mcpServers 配置多个服务。\n\n"
    "默认示例为栎桥 MCP 服务，请将 Bearer Token 中的 Token 替换为实际访问令牌，并保留 Bearer "
    "后的空格。Token 可在机器人的开发设置中查看。\n\n"
    "使用其他服务时，请按服务方说明修改地址和认证信息。";

// Three letters a to z, each drawn on its own.
std::string randomEntryId();
// True when the text is one JSON value of any kind.
bool isValidJsonText(const std::string& text);
// The configuration a new MCP entry starts with: one server at the chat API host's /mcp.
std::string defaultMcpTemplate();

class McpServerEditor : public Gtk::Box {
 public:
  McpServerEditor(ui::DialogRoute& route, std::optional<McpServerEntry> entry);

  // The checks, then closes with the entry; a failed check toasts and keeps everything.
  void submitMcpServer();
  Gtk::Entry& nameField() { return *nameField_; }
  Gtk::TextView& configField() { return *configField_; }
  std::string configText() const;
  void setConfigText(const std::string& text);
  // The help shown after a tap on its icon; hides by itself after a while.
  void showHelp();
  bool helpShown() const;

 private:
  std::weak_ptr<ui::DialogRoute> route_;
  std::optional<McpServerEntry> entry_;
  Gtk::Entry* nameField_ = nullptr;
  Gtk::TextView* configField_ = nullptr;
  Gtk::Popover* help_ = nullptr;
  core::TimerHandle helpTimer_;
};

class LlmVariableEditor : public Gtk::Box {
 public:
  LlmVariableEditor(ui::DialogRoute& route, std::string type, std::optional<LlmVariable> entry);

  // Shown name to stored type, in the chooser's order.
  static const std::vector<std::pair<std::string, std::string>>& typeChoices();

  void submitLlmVariable();
  void setVariableType(const std::string& type);
  const std::string& variableType() const { return variableType_; }
  bool optionsShown() const;
  Gtk::Entry& nameField() { return *nameField_; }
  Gtk::Entry& labelField() { return *labelField_; }
  Gtk::Entry& optionsField() { return *optionsField_; }
  Gtk::ComboBoxText& typeChooser() { return *typeChooser_; }

 private:
  void syncType();

  std::weak_ptr<ui::DialogRoute> route_;
  std::optional<LlmVariable> entry_;
  std::string variableType_;
  Gtk::ComboBoxText* typeChooser_ = nullptr;
  Gtk::Entry* nameField_ = nullptr;
  Gtk::Entry* labelField_ = nullptr;
  Gtk::Entry* optionsField_ = nullptr;
  Gtk::Widget* optionsRow_ = nullptr;
  bool syncing_ = false;
};

std::shared_ptr<ui::DialogRoute> openMcpServerEditor(
    Gtk::Widget& context, std::optional<McpServerEntry> entry,
    std::function<void(std::optional<McpServerEntry>)> done);
std::shared_ptr<ui::DialogRoute> openLlmVariableEditor(
    Gtk::Widget& context, std::string type, std::optional<LlmVariable> entry,
    std::function<void(std::optional<LlmVariable>)> done);

// Parts shared by the editors and the settings page.
namespace llmui {
// A label above a bordered box holding `field`.
Gtk::Widget* labelledField(const std::string& label, Gtk::Widget& field,
                           Gtk::Widget* beside = nullptr);
// The dialog frame: title and a divider, the scrolling body, a divider and the footer.
Gtk::Widget* dialogFrame(const std::string& title, Gtk::Widget& body, Gtk::Widget& footer);
// "关闭" and "保存" at the right end.
Gtk::Widget* closeSaveFooter(std::function<void()> onClose, std::function<void()> onSave);
void addLlmCss();
}  // namespace llmui

}  // namespace bots
