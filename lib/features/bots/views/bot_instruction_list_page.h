// BotInstructionListPage ("指令管理"): a bot's instructions (slash commands) as three-line
// cards. The edit mode reorders them by their handle, hides and shows them (no question)
// and deletes them after a question; a tap on a card or "添加" opens BotInstructionEditor,
// whose save closes it and reloads the list. Hiding and deleting send the whole record
// with the flag.
//
//   bots::openBotInstructionList(anyWidgetInWindow, "390001");
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "features/bots/views/console_list_page.h"

namespace bots {

inline constexpr char kInstructionHiddenBadge[] = "已隐藏";

// "普通指令", "直发指令", "自定义输入指令"; "未知" for any other value or none.
std::string instructionTypeLabel(const nlohmann::json& record);
// What a hide, show or delete sends of the record: name, desc, defaultText and hintText
// ("" when absent) and instructionType (1 when absent).
InstructionFields instructionFieldsOf(const nlohmann::json& record);

class BotInstructionListPage : public ConsoleListPage {
 public:
  BotInstructionListPage(ui::DialogRoute& route, std::string botId);

  core::Task<void> loadBotInstructions() { return loadRecords(); }
  const std::vector<nlohmann::json>& instructions() const { return records(); }

  // "隐藏" (hidden true) and "取消隐藏" of record `index`.
  void setHidden(int index, bool hidden);
  void openEditor(std::optional<nlohmann::json> record) override;

 protected:
  core::Task<std::string> fetchList() override;
  core::Task<std::string> sendSort(std::vector<SortEntry> entries) override;
  core::Task<std::string> sendDelete(const nlohmann::json& record) override;
  std::string deleteTitle() const override { return "删除指令"; }
  std::string deleteQuestion(const nlohmann::json& record) const override;
  Gtk::Widget* cardLines(const nlohmann::json& record) override;
  void addEditButtons(Gtk::Box& trailing, int index) override;

 private:
  core::Task<void> sendHidden(nlohmann::json record, bool hidden);
};

std::shared_ptr<ui::DialogRoute> openBotInstructionList(Gtk::Widget& context,
                                                        const std::string& botId);

}  // namespace bots
