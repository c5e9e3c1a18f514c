// The bot settings forms of `make run`: the demo user's daily-report bot and the product
// group's weather bot carry a form with all six field types; the code assistant's form was
// changed after the demo user saved it for the product group, so the saved check boxes are
// fewer than its options now.
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/standin_bot_settings_form.h"

namespace standin {

namespace {

// Builds settings forms as JSON arrays of fields and registers them per bot as dumped text. Each
// field pairs props, which describe what can be configured, with propsValue, which holds the
// configured values under the same names, so a prop named "options" has its value under "options".
// The helpers below supply the props, one function assembles the form with six fields, and the
// installer gives it to two bots and a shorter form with a saved answer to a third.
nlohmann::ordered_json demoFormField(const std::string& type, const std::string& title,
                                     const std::string& id, nlohmann::ordered_json props,
                                     nlohmann::ordered_json values) {
  return {{"type", type}, {"title", title}, {"props", std::move(props)}, {"id", id},
          {"propsValue", std::move(values)}};
}

// With no placeholder the key is left out entirely, not written as null or an empty string.
nlohmann::ordered_json demoFormProp(const char* type, const char* name,
                                    const char* placeholder = nullptr) {
  nlohmann::ordered_json prop = {{"type", type}, {"name", name}};
  if (placeholder) prop["placeholder"] = placeholder;
  return prop;
}

// Shared by radio, checkbox and select fields, whose values therefore need a label and an options
// string. The options are joined with #, so 简洁#详细#幽默 stands for three choices.
nlohmann::ordered_json demoChoiceProps() {
  return nlohmann::ordered_json::array(
      {demoFormProp("label", "标签"), demoFormProp("options", "选项", "用#分割，如：北京#上海#天津")});
}

}  // namespace

// The ordered JSON type keeps keys in insertion order, so the dumped text lists them as written
// here; plain nlohmann::json would sort them by name.
std::string demoBotSettingsForm() {
  nlohmann::ordered_json form = nlohmann::ordered_json::array();
  form.push_back(demoFormField("radio", "Radio 单选框", "qwerty", demoChoiceProps(),
                               {{"label", "回复风格"}, {"options", "简洁#详细#幽默"}}));
  form.push_back(demoFormField(
      "input", "Input 输入框", "asdfgh",
      nlohmann::ordered_json::array({demoFormProp("label", "标签"),
                                     demoFormProp("defaultValue", "默认内容"),
                                     demoFormProp("placeholder", "占位文本")}),
      {{"label", "默认城市"}, {"defaultValue", "北京"}, {"placeholder", "例如 上海"}}));
  // The default state is the string "1", not a number or a boolean, in line with the placeholder,
  // which explains 1 as on and 0 as off.
  form.push_back(demoFormField(
      "switch", "Switch 开关", "zxcvbn",
      nlohmann::ordered_json::array(
          {demoFormProp("label", "标签"),
           demoFormProp("defaultValue", "默认状态", "1：默认打开，0：默认关闭")}),
      {{"label", "每日推送"}, {"defaultValue", "1"}}));
  form.push_back(demoFormField("checkbox", "Checkbox 多选框", "poiuyt", demoChoiceProps(),
                               {{"label", "关注的城市"}, {"options", "北京#上海#天津#广州"}}));
  form.push_back(demoFormField(
      "textarea", "Textarea 多行输入框", "lkjhgf",
      nlohmann::ordered_json::array(
          {demoFormProp("label", "标签"), demoFormProp("placeholder", "占位文本")}),
      {{"label", "补充说明"}, {"placeholder", "写给机器人的话"}}));
  form.push_back(demoFormField("select", "Select 选择器", "mnbvcx", demoChoiceProps(),
                               {{"label", "回复语言"}, {"options", "中文#English#日本語"}}));
  return form.dump();
}

// The callback maps a request's token to a user id: the second account's token gives its id, and
// any other token counts as the first account.
void installBotSettingsFormDemo(StandinService& service, const BotsStandin& console) {
  BotSettingsFormStandin forms(service, console, [](const std::string& token) {
    return std::string(isSecondDemoToken(token) ? kSecondDemoUserId : kDemoUserId);
  });  // the state stays with the handlers
  forms.setForm("390001", demoBotSettingsForm());
  forms.setForm(kWeatherBot, demoBotSettingsForm());
  // The id langsx is also the key of the saved answer below, so the two must change together. That
  // answer holds two flags and two values against four options here, and modelx has no saved
  // entry.
  nlohmann::ordered_json codeForm = nlohmann::ordered_json::array(
      {demoFormField("checkbox", "Checkbox 多选框", "langsx", demoChoiceProps(),
                     {{"label", "常用语言"}, {"options", "C++#Python#Go#Rust"}}),
       demoFormField("select", "Select 选择器", "modelx", demoChoiceProps(),
                     {{"label", "代码风格"}, {"options", "简洁#详细注释"}})});
  forms.setForm("300004", codeForm.dump());
  // Saved when the options were still C++#Python.
  forms.setSaved("300004", "200001", kDemoUserId,
                 {{"langsx",
                   {{"id", "langsx"},
                    {"type", "checkbox"},
                    {"label", "常用语言"},
                    {"selectStatus", {true, true}},
                    {"selectValues", {"C++", "Python"}}}}});
}

}  // namespace standin
