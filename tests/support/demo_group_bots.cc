// The owned product group's bots for `make run`: the weather bot (with a settings form), the
// code assistant (without one), a stopped and banned translator and a banned reminder bot;
// the weather, code and translator bots bring instructions. Each bot has permissions in the
// group; the member-management one is refused while another changes on the server.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_group_bot_admin.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kBotsDemoGroup[] = "200001";
constexpr char kTranslatorBot[] = "300021";
constexpr char kTranslatorName[] = "翻译官";
constexpr char kReminderBot[] = "300022";
constexpr char kReminderName[] = "提醒小秘";

std::string weatherSettingsForm() {
  return nlohmann::json::array(
             {{{"id", "gcityx"},
               {"type", "input"},
               {"propsValue", {{"label", "默认城市"}, {"defaultValue", "北京"}}}},
              {{"id", "gdailyx"},
               {"type", "switch"},
               {"propsValue", {{"label", "每日推送"}, {"defaultValue", "1"}}}}})
      .dump();
}

proto::Instruction translatorInstruction(std::int64_t id, const std::string& name) {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(kTranslatorBot);
  i.set_botname(kTranslatorName);
  i.set_name(name);
  i.set_desc(name);
  i.set_instructiontype(1);
  i.set_sort(id);
  return i;
}

nlohmann::json demoPermission(const std::string& key, const std::string& name,
                              const std::string& description, bool enabled) {
  return {{"key", key}, {"name", name}, {"description", description}, {"enabled", enabled}};
}

nlohmann::json demoPermissions(bool atAll) {
  return nlohmann::json::array(
      {demoPermission("readMessage", "读取群消息", "允许机器人读取群内的全部消息", true),
       demoPermission("sendMessage", "发送消息", "允许机器人在群内发送消息", true),
       demoPermission("atAll", "@全体成员", "允许机器人提醒群内所有成员", atAll),
       demoPermission("manageMembers", "管理群成员", "允许机器人禁言或移出群成员", false)});
}

}  // namespace

void installGroupBotsDemo(StandinService& service) {
  ComposerListsStandin::GroupListsRef lists = composerGroupLists(service);
  ComposerListsStandin::GroupLists& group = (*lists.groups)[kBotsDemoGroup];
  for (proto::Bot& bot : group.bots) {
    if (bot.botid() == kWeatherBot) bot.set_settingjson(weatherSettingsForm());
  }
  proto::Bot translator;
  translator.set_botid(kTranslatorBot);
  translator.set_botname(kTranslatorName);
  translator.set_isstop(1);
  translator.set_banid(1);
  group.bots.push_back(translator);
  proto::Bot reminder;
  reminder.set_botid(kReminderBot);
  reminder.set_botname(kReminderName);
  reminder.set_banid(1);
  group.bots.push_back(reminder);
  group.instructions.push_back(translatorInstruction(2101, "翻译"));
  group.instructions.push_back(translatorInstruction(2102, "润色"));

  // Every demo group's bots show their pictures.
  for (auto& entry : *lists.groups) {
    for (proto::Bot& bot : entry.second.bots) {
      if (bot.botavatar().empty()) bot.set_botavatar(demoAvatarUrl(bot.botid(), bot.botname()));
    }
  }

  GroupBotAdminStandin admin(service, lists);
  for (const proto::Bot& bot : group.bots) {
    admin.putPermissions(bot.botid(), kBotsDemoGroup, demoPermissions(false));
  }
  admin.refuseKey("manageMembers", demoPermissions(true));
  admin.putAuth(102, 3);
}

}  // namespace standin
