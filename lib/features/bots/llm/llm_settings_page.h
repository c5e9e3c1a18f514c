// LlmBotSettingsPage: the dialog "大模型机器人设置" in which a bot's creator makes it an LLM
// bot: vendor and base model, key parameters, prompt, history count, the reply switch,
// prompt variables and MCP servers. It loads the vendor list and the stored settings at
// once (either may answer first) and saves everything in one request; a successful save
// reloads the chat's LLM parameters and publishes its ChatInfo with the new isBigModel.
//
//   bots::openLlmBotSettingsPage(anyWidgetInWindow, container, botId);
//
// Key values and MCP configurations are secrets: they are never logged, and the key fields
// are masked until revealed. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "features/bots/llm/llm_settings.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Entry;
class EventBox;
class Label;
class Switch;
class TextView;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class SearchableSelect;
class TapArea;
}  // namespace ui

namespace bots {

class LlmVendorChooser;

inline constexpr int kLlmSettingsWidth = 550;
inline constexpr char kLlmSettingsTitle[] = "大模型机器人设置";
inline constexpr char kPickModelFirst[] = "请选择模型";
inline constexpr char kCustomNeedsBaseUrl[] = "自定义模型请输入base url";
inline constexpr char kHistoryTooLarge[] = "历史记录条数最大为20";
inline constexpr char kLlmSaved[] = "保存成功";
inline constexpr char kStoredPartlyUnreadable[] = "部分已保存的设置无法读取";

class LlmBotSettingsPage : public Gtk::Box {
 public:
  LlmBotSettingsPage(ui::DialogRoute& route, core::Container& container, std::string botId);
  ~LlmBotSettingsPage() override;

  // Both requests at once; each answer is applied when it arrives (nothing after closing).
  void loadLlmSettings();
  core::Task<void> loadLlmVendors();
  void applyStoredLlmSettings(const JsonObject& data);
  void pickLlmVendor(const LlmVendor& vendor);
  void selectStoredVendor(std::int64_t llmId);
  void ensureParamFields();
  void clearParamFields();
  // "保存": the checks, then the request; each press sends one.
  void submitLlmSettings();

  // List actions.
  void addVariable();
  void editVariable(std::size_t i);
  void removeVariable(std::size_t i);
  void addMcpServer();
  void editMcpServer(std::size_t i);
  void removeMcpServer(std::size_t i);
  void setHoveredVariableRow(int i);
  void setHoveredMcpRow(int i);

  // What the page holds, for tests.
  const std::string& botId() const { return botId_; }
  std::int64_t settingId() const { return settingId_; }
  std::int64_t isBigModel() const { return isBigModel_; }
  std::int64_t isNeedReply() const { return isNeedReply_; }
  std::int64_t llmId() const { return llmId_; }
  const std::string& llmName() const { return llmName_; }
  const std::string& llmModelName() const { return llmModelName_; }
  const LlmVendor& selectedVendor() const { return selectedVendor_; }
  const std::vector<LlmVendor>& vendors() const { return vendors_; }
  const std::vector<LlmModelOption>& modelOptions() const { return modelOptions_; }
  const std::vector<LlmVariable>& variables() const { return variables_; }
  const std::vector<McpServerEntry>& mcpEntries() const { return mcpEntries_; }
  int hoveredVariableRow() const { return hoveredVariableRow_; }
  int hoveredMcpRow() const { return hoveredMcpRow_; }
  // How many of the two load answers have been handled.
  int loadAnswers() const { return loadAnswers_; }
  // The parameter fields' names and texts, in order.
  std::vector<std::pair<std::string, std::string>> paramValues() const;
  Gtk::Entry* paramField(const std::string& name) const;
  bool baseUrlShown() const;
  bool variablesShown() const;
  bool mcpShown() const;
  std::string promptText() const;
  void setPromptText(const std::string& text);
  Gtk::Entry& baseUrlField() { return *baseUrlField_; }
  Gtk::Entry& historyCountField() { return *historyCountField_; }
  Gtk::TextView& promptField() { return *promptField_; }
  Gtk::Switch& bigModelSwitch() { return *bigModelSwitch_; }
  Gtk::Switch& replySwitch() { return *replySwitch_; }
  LlmVendorChooser& vendorChooser() { return *vendorChooser_; }
  ui::SearchableSelect& modelSelect() { return *modelSelect_; }
  // Row i of the variable or MCP list (its hover area); null when there is none.
  Gtk::EventBox* variableRow(std::size_t i) const;
  Gtk::EventBox* mcpRow(std::size_t i) const;

 private:
  bool open() const;
  core::Task<void> loadStoredSettings();
  void applyVendorAnswer(const std::string& body);
  void applyStoredAnswer(const std::string& body);
  void addParamField(const std::string& name);
  void reorderParamFields(const std::vector<std::string>& order);
  void noteUnreadable(const char* member);
  void showUnreadableOnce();
  void onHistoryChanged();
  void refreshVendorSection();
  void rebuildVariableList();
  void rebuildMcpList();
  void syncSwitches();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::string botId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  std::int64_t settingId_ = 0;
  std::int64_t isBigModel_ = 0;
  std::int64_t isNeedReply_ = 1;
  std::int64_t llmId_ = 0;
  std::string llmName_;
  std::string llmModelName_;
  std::vector<LlmVariable> variables_;
  std::vector<McpServerEntry> mcpEntries_;
  LlmVendor selectedVendor_;
  std::vector<LlmVendor> vendors_;
  std::vector<LlmModelOption> modelOptions_;
  int hoveredVariableRow_ = -1;
  int hoveredMcpRow_ = -1;
  int loadAnswers_ = 0;

  // The stored settings arrived before the vendor list: the list selects the stored vendor.
  bool storedWaitsForVendors_ = false;
  bool vendorPicked_ = false;
  bool unreadable_ = false;
  bool unreadableShown_ = false;
  bool applyingStored_ = false;
  std::string lastHistoryText_;
  bool historySyncing_ = false;
  bool switchSyncing_ = false;

  struct ParamField {
    std::string name;
    Gtk::Widget* row = nullptr;
    Gtk::Entry* entry = nullptr;
  };
  std::vector<ParamField> paramFields_;

  Gtk::Switch* bigModelSwitch_ = nullptr;
  LlmVendorChooser* vendorChooser_ = nullptr;
  ui::SearchableSelect* modelSelect_ = nullptr;
  Gtk::Widget* baseUrlRow_ = nullptr;
  Gtk::Entry* baseUrlField_ = nullptr;
  Gtk::Box* paramBox_ = nullptr;
  Gtk::TextView* promptField_ = nullptr;
  Gtk::Entry* historyCountField_ = nullptr;
  Gtk::Switch* replySwitch_ = nullptr;
  Gtk::Widget* variablesSection_ = nullptr;
  Gtk::Box* variableList_ = nullptr;
  Gtk::Widget* mcpSection_ = nullptr;
  Gtk::Box* mcpList_ = nullptr;
  std::vector<Gtk::EventBox*> variableRows_;
  std::vector<Gtk::EventBox*> mcpRows_;
};

// The page over `context`'s window; a tap outside does not close it.
std::shared_ptr<ui::DialogRoute> openLlmBotSettingsPage(Gtk::Widget& context,
                                                        core::Container& container,
                                                        std::string botId);

}  // namespace bots
