/*
 * Connects the bot pages and dialogs to the places that open them: the tab and cover registries,
 * the dashboard, the console's slots and two app-level slots. install() opens nothing itself; it
 * stores callbacks that run later with the container, window or ids handed to them. The callbacks
 * capture nothing, so they keep no container or window alive between calls.
 */
#include "features/bots/install.h"

#include <gtkmm/window.h>

#include <utility>

#include "app/home/home_registry.h"
#include "app/neighbours/bot_forward.h"
#include "app/neighbours/bot_settings_form.h"
#include "features/bots/console_slots.h"
#include "features/bots/views/bot_forward_dialog.h"
#include "features/bots/views/bot_detail_page.h"
#include "features/bots/views/bot_discovery_page.h"
#include "features/bots/views/bot_instruction_list_page.h"
#include "features/bots/views/bot_menu_list_page.h"
#include "features/bots/views/bot_settings_form_dialog.h"
#include "features/bots/views/bot_settings_form_editor.h"
#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/my_bots_page.h"

namespace bots {

namespace {

constexpr int kCreateBotOrder = 60;
constexpr int kBotConsoleOrder = 65;
constexpr char kRobotAsset[] = "images/dashboard/dashboard_robot.svg";

}  // namespace

void install() {
  app::botForwardDialogSlot().open = [](Gtk::Window* parent, core::Container& c) {
    // Needs a window to open in; without one the call does nothing, as in the other callbacks that
    // take a parent pointer.
    if (parent) openBotForwardConfigDialog(*parent, c);
  };
  app::registerTabPage(app::TabPage::bots, [](core::Container& c) {
    // Makes a new page object at each call and hands its ownership to the caller.
    return std::make_unique<BotDiscoveryPage>(c);
  });
  app::registerCoverPage(app::HomeCover::bot, [](core::Container& c) {
    return std::make_unique<BotDetailPage>(c);
  });
  botConsoleSlots().openInstructionList = [](Gtk::Widget& context, const std::string& botId) {
    openBotInstructionList(context, botId);
  };
  botConsoleSlots().openMenuList = [](Gtk::Widget& context, const std::string& botId) {
    openBotMenuList(context, botId);
  };
  botConsoleSlots().openSettingsFormEditor = [](Gtk::Widget& context, const std::string& botId,
                                                const nlohmann::ordered_json& fields) {
    openBotSettingsFormEditor(context, botId, fields);
  };
  app::botSettingsFormSlot().open = [](Gtk::Window* parent, core::Container&,
                                       const std::string& chatId, const std::string& botId,
                                       std::function<void(const std::string&)> onSave) {
    // The container goes unused here; `onSave` is moved on, as this callback has no further use
    // for it.
    if (parent) openBotSettingsFormDialog(*parent, chatId, botId, std::move(onSave));
  };
  // Both dashboard entries share the robot image; they differ in id, order number, title and what
  // they open.
  app::registerDashboardEntry({"createBot", kCreateBotOrder, kRobotAsset, "创建机器人",
                               [](core::Container& c, Gtk::Window* parent) {
                                 if (parent) openCreateBotDialog(*parent, c);
                               }});
  app::registerDashboardEntry({"botConsole", kBotConsoleOrder, kRobotAsset, "机器人控制台",
                               [](core::Container& c, Gtk::Window* parent) {
                                 if (parent) openMyBotsPage(*parent, c);
                               }});
}

}  // namespace bots
