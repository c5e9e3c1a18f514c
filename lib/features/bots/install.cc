#include "features/bots/install.h"

#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "features/bots/console_slots.h"
#include "features/bots/views/bot_detail_page.h"
#include "features/bots/views/bot_discovery_page.h"
#include "features/bots/views/bot_instruction_list_page.h"
#include "features/bots/views/bot_menu_list_page.h"
#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/my_bots_page.h"

namespace bots {

namespace {

constexpr int kCreateBotOrder = 60;
constexpr int kBotConsoleOrder = 65;
constexpr char kRobotAsset[] = "images/dashboard/dashboard_robot.svg";

}  // namespace

void install() {
  app::registerTabPage(app::TabPage::bots, [](core::Container& c) {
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
