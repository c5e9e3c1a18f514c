// The bot console's instruction and menu lists of `make run`: the demo user's assistant bot
// (whose chat is in the conversation list) and the daily-report bot get instructions of
// types 1, 2, 3, 5 and none, one of them hidden, and menu entries of types 1 to 4, one
// without menuId. They are the composer's lists, so the chat shows what the console saves.
#include <optional>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_bot_instructions.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

proto::Instruction consoleDemoInstruction(std::int64_t id, const std::string& botId,
                                          const std::string& name, const std::string& desc,
                                          std::optional<int> type) {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(botId);
  i.set_name(name);
  i.set_desc(desc);
  if (type) i.set_instructiontype(*type);
  i.set_sort(id % 100);
  return i;
}

proto::Menu consoleDemoMenu(std::int64_t id, const std::string& botId, const std::string& menuId,
                            const std::string& name, int type, int action,
                            const std::string& param = "") {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(botId);
  if (!menuId.empty()) m.set_menuid(menuId);
  m.set_name(name);
  m.set_menutype(type);
  m.set_menuaction(action);
  m.set_param(param);
  m.set_sort(id % 100);
  return m;
}

void putConsoleDemoLists(ComposerListsStandin::BotLists& lists, const std::string& botId,
                         std::int64_t base) {
  auto ask = consoleDemoInstruction(base + 1, botId, "提问", "向助手提一个问题", 1);
  ask.set_defaulttext("请帮我");
  ask.set_hinttext("输入你的问题");
  (*lists.instructions)[botId] = {
      ask,
      consoleDemoInstruction(base + 2, botId, "今日总结", "直接发送今天的总结", 2),
      consoleDemoInstruction(base + 3, botId, "旧版查询", "早期版本的查询指令", 3),
      consoleDemoInstruction(base + 4, botId, "填写需求", "用表单描述需求", 5),
      consoleDemoInstruction(base + 5, botId, "调试", "", std::nullopt),
  };
  lists.hiddenInstructions->insert(base + 5);
  (*lists.menus)[botId] = {
      consoleDemoMenu(base + 11, botId, "m-help", "使用帮助", 1, 1),
      consoleDemoMenu(base + 12, botId, "m-site", "官网", 1, 2, "www.larkbay.example"),
      consoleDemoMenu(base + 13, botId, "m-brief", "简洁回复", 2, 0),
      consoleDemoMenu(base + 14, botId, "", "语言", 3, 0, "中文#English#日本語"),
      consoleDemoMenu(base + 15, botId, "m-beta", "实验功能", 4, 0),
  };
}

}  // namespace

void installBotConsoleListsDemo(StandinService& service) {
  ComposerListsStandin::BotLists lists = composerBotLists(service);
  putConsoleDemoLists(lists, "300007", 7100);
  putConsoleDemoLists(lists, "390001", 9100);
  BotConsoleListsStandin console(service, lists);  // the state stays with the handlers
}

}  // namespace standin
