// Demo lists for `make run`: the weather bot and the code assistant have instructions and
// quick menus, the product and front-end groups list them for their bots, and the code
// assistant asks for LLM parameters in its own chat and in the product group. The weather
// bot's form has a field of every type (and one of a type the client does not know), its
// menus have both button actions and an entry of an unknown type, and its menu events are
// answered (one of them refused).
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_menu_event.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// The bot names and chat ids here match the address book in demo_contacts.cc and the rows in
// demo_conversations.cc: 300004 is 代码助手 and 200003 is 前端技术交流. Change them together, or the screens
// disagree about who is who.
constexpr char kWeatherBotName[] = "天气小助手";
constexpr char kCodeBot[] = "300004";
constexpr char kCodeBotName[] = "代码助手";
constexpr char kProductGroup[] = "200001";
constexpr char kFrontendGroup[] = "200003";

// Three separate numberings follow, so equal values don't clash: kOrdinary goes into an
// instruction's type, kButton into a menu's type and kEventPush into a menu's action, and all
// three are 1.
constexpr int kOrdinary = 1;
constexpr int kDirect = 2;
constexpr int kForm = 5;
constexpr int kButton = 1;
constexpr int kToggle = 2;
constexpr int kDropDown = 3;
constexpr int kEventPush = 1;
constexpr int kOpenLink = 2;
// Has to stay outside 1 to 3, the menu types used above, or entry 16 of the weather menus stops
// being the unknown kind.
constexpr int kUnknownMenuType = 4;
// Shared by the menu entry and the scripted answer, so that the refusal always belongs to a button
// that is really listed.
constexpr std::int64_t kRefusedMenuId = 15;
constexpr int kRefusedMenuCode = 0;

// The id is also the sort key, so an instruction with a higher id sorts later. Hint and form JSON
// default to empty because only some types use them. The default text has no parameter; a caller
// that needs one sets it on the result.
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

// What param holds depends on the type: the address for the link button, the choices joined by #
// for a drop-down, nothing for the others.
proto::Menu menu(std::int64_t id, const std::string& botId, const std::string& menuId,
                 const std::string& name, int type, const std::string& param = "") {
  proto::Menu m;
  m.set_id(id);
  m.set_botid(botId);
  m.set_menuid(menuId);
  m.set_name(name);
  m.set_menutype(type);
  m.set_param(param);
  // Only buttons get an action; a toggle, a drop-down or the unknown type gets 0. Event push is
  // the starting value for a button, so one that opens a link must have it replaced afterwards.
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

// Each inner pair starts with a string, so nlohmann::json turns the braces into an object with
// three keys and not into an array of arrays. The props passed by the callers become objects by
// the same rule.
nlohmann::json formField(const std::string& id, const std::string& type, nlohmann::json props) {
  return {{"id", id}, {"type", type}, {"propsValue", std::move(props)}};
}

// A field of each type the client shows, and one it does not know.
std::string weatherForm() {
  // The explicit array() keeps the list an array whatever its elements look like. The result is
  // dumped to text because customjson is a string field, so the form travels as JSON inside the
  // protobuf message. Choices are one string with # between them: "今天#三天#七天" stands for three.
  return nlohmann::json::array(
             {formField(
                  "qcitya", "input",
                  {{"label", "城市"}, {"placeholder", "请输入城市"}, {"defaultValue", "北京"}}),
              formField("qnotes", "textarea", {{"label", "备注"}, {"placeholder", "其他要求"}}),
              formField("qunitx", "radio", {{"label", "单位"}, {"options", "摄氏度#华氏度"}}),
              formField("qdaysx", "select", {{"label", "天数"}, {"options", "今天#三天#七天"}}),
              formField("qalert", "switch", {{"label", "预警推送"}, {"defaultValue", "1"}}),
              formField("qitems", "checkbox",
                        {{"label", "关注项"}, {"options", "气温#降水#风力#空气质量"}}),
              formField("qrates", "rate", {{"label", "满意度"}})})
      .dump();
}

std::vector<proto::Instruction> weatherInstructions() {
  auto weather = instruction(101, kWeatherBot, kWeatherBotName, "天气", "查询城市天气", kOrdinary,
                             "请输入城市名称");
  // Set on a named copy before the list is built, since the braces below copy the instruction as
  // it is at that moment.
  weather.set_defaulttext("北京");
  return {weather,
          instruction(102, kWeatherBot, kWeatherBotName, "明日预报", "直接发送明日预报", kDirect),
          instruction(103, kWeatherBot, kWeatherBotName, "订阅天气", "填写表单订阅天气", kForm, "",
                      weatherForm())};
}

std::vector<proto::Instruction> codeInstructions() {
  // These fields also carry a "name" beside the label, which the weather form's fields do not
  // have.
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
  auto site = menu(14, kWeatherBot, "m-site", "天气网站", kButton, "www.larkbay.example/weather");
  // Replaces the event push that menu() gave this button, so it opens its param as a link. This
  // has to happen before the list below copies the entry.
  site.set_menuaction(kOpenLink);
  return {menu(11, kWeatherBot, "m-today", "今日天气", kButton),
          menu(12, kWeatherBot, "m-remind", "推送提醒", kToggle),
          menu(13, kWeatherBot, "m-city", "城市", kDropDown, "北京#上海#天津"),
          site,
          menu(kRefusedMenuId, kWeatherBot, "m-report", "故障上报", kButton),
          menu(16, kWeatherBot, "m-hidden", "隐藏项", kUnknownMenuType)};
}

std::vector<proto::Menu> codeMenus() {
  return {menu(41, kCodeBot, "m-strict", "严格模式", kToggle)};
}

nlohmann::json codeBotParams() {
  // Built apart because paramJson holds text: the array is dumped into a string, and a reader has
  // to parse the outer object first and then this string. The select has its current choice in
  // selectValue, while the input has only a placeholder.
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

  // Each call builds a fresh vector, so appending here leaves the lists given to the single bots
  // untouched. The product group ends up with 3 + 2 = 5 instructions and 6 + 1 = 7 menus. Weather
  // entries come first both in position and by sort key, 101 to 103 before 401 and 402.
  auto both = weatherInstructions();
  for (auto& i : codeInstructions()) both.push_back(i);
  auto menus = weatherMenus();
  for (auto& m : codeMenus()) menus.push_back(m);
  lists.putGroupBots(kProductGroup,
                     {bot(kWeatherBot, kWeatherBotName), bot(kCodeBot, kCodeBotName)}, both, menus);
  lists.putGroupBots(kFrontendGroup, {bot(kCodeBot, kCodeBotName)}, codeInstructions(),
                     codeMenus());

  // Scripts a result for menu id 15 alone; the other menu entries get no answer of their own here.
  MenuEventStandin events(service);
  events.answer(kRefusedMenuId, kRefusedMenuCode, "机器人暂未处理该事件");

  // The first argument is the chat that asks, a bot's id or a group's, while botId inside the
  // entry names the bot the parameters belong to. That is why the same entry can serve both chats.
  // array() keeps the single entry wrapped in a list, which plain braces around one json value do
  // not guarantee.
  lists.putLlmParams(kCodeBot, nlohmann::json::array({codeBotParams()}));
  lists.putLlmParams(kProductGroup, nlohmann::json::array({codeBotParams()}));
}

}  // namespace standin
