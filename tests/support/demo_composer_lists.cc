// Demo lists for `make run`: the weather bot and the code assistant have instructions and
// quick menus, the product and front-end groups list them for their bots, and the code
// assistant asks for LLM parameters in its own chat and in the product group.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kWeatherBotName[] = "天气小助手";
constexpr char kCodeBot[] = "300004";
constexpr char kCodeBotName[] = "代码助手";
constexpr char kProductGroup[] = "200001";
constexpr char kFrontendGroup[] = "200003";

constexpr int kOrdinary = 1;
constexpr int kDirect = 2;
constexpr int kForm = 5;
constexpr int kButton = 1;
constexpr int kToggle = 2;
constexpr int kDropDown = 3;
constexpr int kEventPush = 1;

proto::Instruction instruction(std::int64_t id, const std::string& botId,
                               const std::string& botName, const std::string& name,
                               const std::string& desc, int type, const std::string& hint = "",
                               const std::string& customJson = "") {
  proto::Instruction i;
  i.set_id(id);
  i.set_botid(botId);
  i.set_name(name);
  i.set_desc(desc);
  i.set_instructiontype(type);
  i.set_hinttext(hint);
  i.set_customjson(customJson);
  i.set_botname(botName);
  i.set_sort(id);
  return i;
}

proto::Menu menu(std::int64_t id, const std::string& botId, const std::string& menuId,
                 const std::string& name, int type, const std::string& param = "") {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(botId);
  m.set_menuid(menuId);
  m.set_name(name);
  m.set_menutype(type);
  m.set_param(param);
  m.set_menuaction(type == kButton ? kEventPush : 0);
  m.set_sort(id);
  return m;
}

proto::Bot bot(const std::string& id, const std::string& name) {
  proto::Bot b;
  b.set_botid(id);
  b.set_botname(name);
  return b;
}

std::vector<proto::Instruction> weatherInstructions() {
  return {instruction(101, kWeatherBot, kWeatherBotName, "天气", "查询城市天气", kOrdinary,
                      "请输入城市名称"),
          instruction(102, kWeatherBot, kWeatherBotName, "明日预报", "直接发送明日预报", kDirect)};
}

std::vector<proto::Instruction> codeInstructions() {
  const nlohmann::json form = nlohmann::json::array(
      {{{"id", "lnqzke"},
        {"type", "select"},
        {"propsValue",
         {{"label", "语言"},
          {"name", "lang"},
          {"options", "C++#Python#Go"},
          {"defaultValue", ""}}}},
       {{"id", "pwxyab"},
        {"type", "textarea"},
        {"propsValue", {{"label", "代码"}, {"name", "code"}, {"placeholder", "粘贴代码"}}}}});
  return {
      instruction(401, kCodeBot, kCodeBotName, "解释代码", "解释一段代码", kOrdinary, "请粘贴代码"),
      instruction(402, kCodeBot, kCodeBotName, "生成测试", "填写表单生成单元测试", kForm, "",
                  form.dump())};
}

std::vector<proto::Menu> weatherMenus() {
  return {menu(11, kWeatherBot, "m-today", "今日天气", kButton),
          menu(12, kWeatherBot, "m-remind", "推送提醒", kToggle),
          menu(13, kWeatherBot, "m-city", "城市", kDropDown, "北京#上海#天津")};
}

std::vector<proto::Menu> codeMenus() {
  return {menu(41, kCodeBot, "m-strict", "严格模式", kToggle)};
}

nlohmann::json codeBotParams() {
  const nlohmann::json params = nlohmann::json::array({{{"id", "lang"},
                                                        {"type", "select"},
                                                        {"label", "语言"},
                                                        {"name", "lang"},
                                                        {"options", "C++#Python#Go"},
                                                        {"selectValue", "C++"}},
                                                       {{"id", "style"},
                                                        {"type", "input"},
                                                        {"label", "代码风格"},
                                                        {"name", "style"},
                                                        {"placeholder", "例如：Google"}}});
  return {{"botId", kCodeBot},
          {"prompt", "你是一名资深程序员"},
          {"botNickname", kCodeBotName},
          {"paramJson", params.dump()}};
}

}  // namespace

void installComposerListsDemo(StandinService& service) {
  ComposerListsStandin lists(service);
  lists.putBotInstructions(kWeatherBot, weatherInstructions());
  lists.putBotMenus(kWeatherBot, weatherMenus());
  lists.putBotInstructions(kCodeBot, codeInstructions());
  lists.putBotMenus(kCodeBot, codeMenus());

  auto both = weatherInstructions();
  for (auto& i : codeInstructions()) both.push_back(i);
  auto menus = weatherMenus();
  for (auto& m : codeMenus()) menus.push_back(m);
  lists.putGroupBots(kProductGroup,
                     {bot(kWeatherBot, kWeatherBotName), bot(kCodeBot, kCodeBotName)}, both, menus);
  lists.putGroupBots(kFrontendGroup, {bot(kCodeBot, kCodeBotName)}, codeInstructions(),
                     codeMenus());

  lists.putLlmParams(kCodeBot, nlohmann::json::array({codeBotParams()}));
  lists.putLlmParams(kProductGroup, nlohmann::json::array({codeBotParams()}));
}

}  // namespace standin
