// A bot's settings form as JSON: the field definitions its owner designs (the bot's
// settingJson, an array of BotSettingsField), the six field types of the designer's
// palette, the value record (BotSettingsValue) a group member edits per field, and the
// saved form handed back as one object keyed by the fields' ids. Plain functions, no
// widgets; everything is ordered JSON so members keep their written order.
//
//   auto values = bots::botSettingsValuesOf(definitions);   // throws BotSettingsFormError
//   bots::tickBotSettingsCheckbox(values[0], choices, 2, true);
//   std::string saved = bots::botSettingsSavedForm(values);
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace bots {

// One field definition: type, title, props, id, propsValue (and whatever else it carries).
using BotSettingsField = nlohmann::ordered_json;
// One property descriptor of a field: type, name and, where the type has one, placeholder.
using BotSettingsProp = nlohmann::ordered_json;
// One value record: id, type, label and the members of its type.
using BotSettingsValue = nlohmann::ordered_json;

// A saved member of a definition that does not have its JSON type.
class BotSettingsFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One entry of the designer's palette: the type, its title and its property descriptors.
struct BotSettingsFieldType {
  std::string type;
  std::string title;
  nlohmann::ordered_json props;  // array of BotSettingsProp
};
// The six types, in the palette's order.
const std::vector<BotSettingsFieldType>& botSettingsPalette();

// Six letters a-z drawn at random (not checked for uniqueness).
std::string randomBotSettingsFieldId();
// A new definition from a palette entry: its members, then `id`, then `propsValue` with one
// empty text per descriptor, keyed by the descriptor's type.
BotSettingsField newBotSettingsField(const BotSettingsFieldType& entry, const std::string& id);

// The definition's member as text ("" when absent or not a text).
std::string botSettingsText(const nlohmann::ordered_json& object, const char* key);
// propsValue's member as text ("" when absent or not a text).
std::string botSettingsPropText(const BotSettingsField& field, const char* key);
// Whether propsValue holds `key` at all.
bool botSettingsHasProp(const BotSettingsField& field, const char* key);

// The options text split at every "#", nothing trimmed: "" gives one empty choice.
std::vector<std::string> botSettingsChoices(const std::string& options);
// What the designer's preview shows: no choices for an empty text, else as above.
std::vector<std::string> botSettingsPreviewChoices(const std::string& options);
// The definition's choices (its propsValue.options).
std::vector<std::string> botSettingsChoicesOf(const BotSettingsField& field);

// The value record of one definition, its saved members taken when present. A saved
// member of the wrong JSON type (only the text value of input and textarea may be null)
// throws. A saved selectStatus is padded with false or cut to the number of choices.
BotSettingsValue botSettingsValueOf(const BotSettingsField& field);
// One record per definition, in order; throws as above, also for a definition that is not
// an object.
std::vector<BotSettingsValue> botSettingsValuesOf(const nlohmann::ordered_json& definitions);

// Radio: choice `index` picked.
void pickBotSettingsRadio(BotSettingsValue& record, const std::vector<std::string>& choices,
                          std::size_t index);
// Select: the choice `text` picked; selectIndex becomes its first position.
void pickBotSettingsSelect(BotSettingsValue& record, const std::vector<std::string>& choices,
                           const std::string& text);
// Select, before it is drawn: a selectValue that is no choice becomes the first choice;
// selectIndex stays as it is.
void showBotSettingsSelect(BotSettingsValue& record, const std::vector<std::string>& choices);
// Checkbox: box `index` ticked or cleared; selectValues follows in choice order.
void tickBotSettingsCheckbox(BotSettingsValue& record, const std::vector<std::string>& choices,
                             std::size_t index, bool on);

// The saved form: one member per record under its id, in order; a later record with the
// same id replaces the earlier one. Compact; an empty list gives "{}".
std::string botSettingsSavedForm(const std::vector<BotSettingsValue>& records);

}  // namespace bots
