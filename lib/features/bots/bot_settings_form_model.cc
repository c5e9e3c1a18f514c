/*
 * Turns a bot's form definitions into editable value records, and the edited records into one
 * saved JSON object. botSettingsValueOf takes the label and defaults from propsValue, while a fill
 * helper for the type takes the saved members, which sit beside propsValue on the field itself.
 * The pick, show and tick functions then change a record in place. A record does not carry its
 * choices, so the caller must pass the ones of the same field.
 */
#include "features/bots/bot_settings_form_model.h"

#include <random>

#include "core/text/json_text.h"

namespace bots {

namespace {

using OJson = nlohmann::ordered_json;

constexpr char kChoiceSeparator = '#';
constexpr char kSwitchOnText[] = "1";
constexpr char kIdLetters[] = "abcdefghijklmnopqrstuvwxyz";
constexpr int kFieldIdLength = 6;
constexpr char kOptionsHintText[] = "用#分割，如：北京#上海#天津";

// Leaves the `placeholder` member out, rather than empty, when none is given.
OJson formProp(const char* type, const char* name, const char* placeholder = nullptr) {
  OJson prop = {{"type", type}, {"name", name}};
  if (placeholder) prop["placeholder"] = placeholder;
  return prop;
}

// Gives a pointer into `object`, or null when it is no object or lacks `key`; the pointer holds
// only while `object` lives and its members are not changed.
const OJson* formMember(const OJson& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const OJson* propsValueOf(const BotSettingsField& field) {
  const OJson* props = formMember(field, "propsValue");
  return props && props->is_object() ? props : nullptr;
}

[[noreturn]] void wrongSavedType(const BotSettingsField& field, const char* key) {
  throw BotSettingsFormError("settings form: field " + botSettingsText(field, "id") +
                             " has a saved " + key + " of the wrong type");
}

// The saved member `key` when present; throws when `fits` refuses it.
template <class Fits>
const OJson* savedMember(const BotSettingsField& field, const char* key, Fits fits) {
  // An absent member gives null and lets the caller use its default; a present one, even a JSON
  // null, must pass `fits`.
  const OJson* saved = formMember(field, key);
  if (saved && !fits(*saved)) wrongSavedType(field, key);
  return saved;
}

OJson checkedChoices(const std::vector<std::string>& choices, const OJson& status) {
  OJson values = OJson::array();
  for (std::size_t i = 0; i < choices.size() && i < status.size(); ++i) {
    if (status[i].is_boolean() && status[i].get<bool>()) values.push_back(choices[i]);
  }
  return values;
}

void fillTextValue(BotSettingsValue& r, const BotSettingsField& field, const std::string& fallback) {
  const OJson* saved =
      savedMember(field, "value", [](const OJson& v) { return v.is_string() || v.is_null(); });
  // A saved null or "" is kept as it is; the fallback is used just when the member is absent.
  r["value"] = saved ? *saved : OJson(fallback);
}

void fillChoiceValue(BotSettingsValue& r, const BotSettingsField& field) {
  const OJson* index =
      savedMember(field, "selectIndex", [](const OJson& v) { return v.is_number_integer(); });
  const OJson* value =
      savedMember(field, "selectValue", [](const OJson& v) { return v.is_string(); });
  // -1 and "" are the defaults with nothing saved; each is set separately, so a field with one of
  // the two saved keeps that one.
  r["selectIndex"] = index ? *index : OJson(-1);
  r["selectValue"] = value ? *value : OJson("");
}

void fillCheckboxValue(BotSettingsValue& r, const BotSettingsField& field) {
  const std::vector<std::string> choices = botSettingsChoicesOf(field);
  const OJson* saved = savedMember(field, "selectStatus", [](const OJson& v) {
    if (!v.is_array()) return false;
    for (const auto& entry : v) {
      if (!entry.is_boolean()) return false;
    }
    return true;
  });
  // The owner may have changed the options since: one entry per choice, no more.
  OJson status = OJson::array();
  // With choices A, B and a saved [true, false, true], status becomes [true, false] and the values
  // [A]; a saved [true] becomes [true, false].
  for (std::size_t i = 0; i < choices.size(); ++i) {
    status.push_back(saved && i < saved->size() ? (*saved)[i].get<bool>() : false);
  }
  // Worked out from the present choices, not from saved texts, and before `status` is moved into
  // the record.
  OJson values = checkedChoices(choices, status);
  r["selectStatus"] = std::move(status);
  r["selectValues"] = std::move(values);
}

}  // namespace

const std::vector<BotSettingsFieldType>& botSettingsPalette() {
  static const std::vector<BotSettingsFieldType> palette = {
      {"radio", "Radio 单选框",
       OJson::array({formProp("label", "标签"), formProp("options", "选项", kOptionsHintText)})},
      {"input", "Input 输入框",
       OJson::array({formProp("label", "标签"), formProp("defaultValue", "默认内容"),
                     formProp("placeholder", "占位文本")})},
      {"switch", "Switch 开关",
       OJson::array({formProp("label", "标签"),
                     formProp("defaultValue", "默认状态", "1：默认打开，0：默认关闭")})},
      {"checkbox", "Checkbox 多选框",
       OJson::array({formProp("label", "标签"), formProp("options", "选项", kOptionsHintText)})},
      {"textarea", "Textarea 多行输入框",
       OJson::array({formProp("label", "标签"), formProp("placeholder", "占位文本")})},
      {"select", "Select 选择器",
       OJson::array({formProp("label", "标签"), formProp("options", "选项", kOptionsHintText)})},
  };
  return palette;
}

std::string randomBotSettingsFieldId() {
  static std::mt19937 engine{std::random_device{}()};
  // sizeof counts the closing zero byte: 27 - 2 = 25 is the index of "z", the highest this
  // inclusive range may give.
  std::uniform_int_distribution<int> letter(0, static_cast<int>(sizeof kIdLetters) - 2);
  std::string id;
  for (int i = 0; i < kFieldIdLength; ++i) id += kIdLetters[letter(engine)];
  return id;
}

BotSettingsField newBotSettingsField(const BotSettingsFieldType& entry, const std::string& id) {
  BotSettingsField field = {{"type", entry.type}, {"title", entry.title}, {"props", entry.props}};
  field["id"] = id;
  OJson values = OJson::object();
  // The input entry gives {"label": "", "defaultValue": "", "placeholder": ""}, so
  // botSettingsHasProp is true for these keys before a text is entered.
  for (const auto& prop : entry.props) values[botSettingsText(prop, "type")] = "";
  field["propsValue"] = std::move(values);
  return field;
}

std::string botSettingsText(const nlohmann::ordered_json& object, const char* key) {
  const OJson* value = formMember(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string botSettingsPropText(const BotSettingsField& field, const char* key) {
  const OJson* props = propsValueOf(field);
  return props ? botSettingsText(*props, key) : std::string();
}

bool botSettingsHasProp(const BotSettingsField& field, const char* key) {
  const OJson* props = propsValueOf(field);
  return props && props->contains(key);
}

std::vector<std::string> botSettingsChoices(const std::string& options) {
  std::vector<std::string> choices;
  std::string::size_type from = 0;
  // "a#b#" gives "a" and moves `from` to 2, gives "b" and moves it to 4, the end of the text; the
  // rest is then a last empty choice.
  for (auto at = options.find(kChoiceSeparator); at != std::string::npos;
       at = options.find(kChoiceSeparator, from)) {
    choices.push_back(options.substr(from, at - from));
    from = at + 1;
  }
  choices.push_back(options.substr(from));
  return choices;
}

std::vector<std::string> botSettingsPreviewChoices(const std::string& options) {
  if (options.empty()) return {};
  return botSettingsChoices(options);
}

// Splits as the form does, not as the preview does: a field without options has one empty choice,
// and its checkbox record one box.
std::vector<std::string> botSettingsChoicesOf(const BotSettingsField& field) {
  return botSettingsChoices(botSettingsPropText(field, "options"));
}

BotSettingsValue botSettingsValueOf(const BotSettingsField& field) {
  if (!field.is_object()) throw BotSettingsFormError("settings form: a field is not an object");
  const std::string type = botSettingsText(field, "type");
  BotSettingsValue r = OJson::object();
  r["id"] = botSettingsText(field, "id");
  r["type"] = type;
  r["label"] = botSettingsPropText(field, "label");
  // A type that matches no branch leaves a record of just id, type and label.
  if (type == "input") {
    fillTextValue(r, field, botSettingsPropText(field, "defaultValue"));
  } else if (type == "textarea") {
    fillTextValue(r, field, "");
  } else if (type == "switch") {
    const OJson* saved =
        savedMember(field, "value", [](const OJson& v) { return v.is_boolean(); });
    // Just the exact text "1" switches it on by default; "true" or an empty text gives false.
    r["value"] = saved ? *saved : OJson(botSettingsPropText(field, "defaultValue") == kSwitchOnText);
  } else if (type == "radio" || type == "select") {
    fillChoiceValue(r, field);
  } else if (type == "checkbox") {
    fillCheckboxValue(r, field);
  }
  return r;
}

std::vector<BotSettingsValue> botSettingsValuesOf(const nlohmann::ordered_json& definitions) {
  std::vector<BotSettingsValue> records;
  // The first bad definition throws out of the loop, so the caller gets no partial list.
  for (const auto& field : definitions) records.push_back(botSettingsValueOf(field));
  return records;
}

void pickBotSettingsRadio(BotSettingsValue& record, const std::vector<std::string>& choices,
                          std::size_t index) {
  // An index out of range leaves the earlier pick in place.
  if (index >= choices.size()) return;
  record["selectIndex"] = static_cast<int>(index);
  record["selectValue"] = choices[index];
}

void pickBotSettingsSelect(BotSettingsValue& record, const std::vector<std::string>& choices,
                           const std::string& text) {
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // For choices A, B, A the text A gives index 0; a text that matches none leaves the record
    // unchanged.
    if (choices[i] != text) continue;
    record["selectIndex"] = static_cast<int>(i);
    record["selectValue"] = text;
    return;
  }
}

void showBotSettingsSelect(BotSettingsValue& record, const std::vector<std::string>& choices) {
  if (choices.empty()) return;
  const std::string shown = botSettingsText(record, "selectValue");
  for (const auto& choice : choices) {
    // botSettingsText gives "" for a value that is no text, which would match an empty choice; the
    // is_string test sends such a record on to the first choice.
    if (choice == shown && record["selectValue"].is_string()) return;
  }
  record["selectValue"] = choices.front();
}

void tickBotSettingsCheckbox(BotSettingsValue& record, const std::vector<std::string>& choices,
                             std::size_t index, bool on) {
  OJson& status = record["selectStatus"];
  if (!status.is_array() || index >= status.size() || index >= choices.size()) return;
  status[index] = on;
  // `status` refers into the record, whose members can move when a new one is added, so it must
  // not be used after this assignment.
  record["selectValues"] = checkedChoices(choices, status);
}

std::string botSettingsSavedForm(const std::vector<BotSettingsValue>& records) {
  OJson form = OJson::object();
  // An id met again keeps its first place but takes the later record: a, b, a is written as a, b.
  // Records without an id share the key "".
  for (const auto& record : records) form[botSettingsText(record, "id")] = record;
  return core::dumpJson(form);
}

}  // namespace bots
