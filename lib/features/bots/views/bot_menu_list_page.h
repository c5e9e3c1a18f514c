// BotMenuListPage ("快捷菜单管理"): a bot's quick-menu entries as two-line cards whose ID a
// tap copies ("ID已复制"). The edit mode reorders them by their handle and deletes them
// after a question; a tap elsewhere on a card or "添加" opens BotMenuEditor, whose save
// closes it and reloads the list. Every request goes to the web API host.
//
//   bots::openBotMenuList(anyWidgetInWindow, "390001");
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "features/bots/views/console_list_page.h"

namespace bots {

inline constexpr char kMenuIdCopied[] = "ID已复制";

// "普通按钮", "选中按钮", "下拉选择"; "未知" for any other value or none.
std::string menuTypeLabel(const nlohmann::json& record);
// menuId as text, else id as text, else "".
std::string menuIdText(const nlohmann::json& record);

class BotMenuListPage : public ConsoleListPage {
 public:
  BotMenuListPage(ui::DialogRoute& route, std::string botId);

  core::Task<void> loadBotMenus() { return loadRecords(); }
  const std::vector<nlohmann::json>& menus() const { return records(); }

  // Copies the ID text of `record` and toasts; nothing for an empty one.
  void copyMenuId(const nlohmann::json& record);
  void openEditor(std::optional<nlohmann::json> record) override;

 protected:
  core::Task<std::string> fetchList() override;
  core::Task<std::string> sendSort(std::vector<SortEntry> entries) override;
  core::Task<std::string> sendDelete(const nlohmann::json& record) override;
  std::string deleteTitle() const override { return "删除菜单"; }
  std::string deleteQuestion(const nlohmann::json& record) const override;
  Gtk::Widget* cardLines(const nlohmann::json& record) override;
};

std::shared_ptr<ui::DialogRoute> openBotMenuList(Gtk::Widget& context, const std::string& botId);

}  // namespace bots
