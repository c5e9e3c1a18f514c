// Form definitions from outside: a form instruction's customJson with the values a member
// fills in, and a bot's settings form (settingJson) with the values saved before. Nothing
// throws but the settings form's own error, every field keeps its place, the form JSON
// written reads back as an object with one member per distinct id, and ticking boxes never
// lists more checked options than the field has.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/text/json_text.h"
#include "features/bots/bot_settings_form_model.h"
#include "features/composer/form_values.h"
#include "support/fuzz_support.h"

namespace {

void checkInstructionForm(const std::string& text) {
  composer::FormValues form = composer::buildFormValueRecords(text);
  fuzz::check(form.recordOf.size() == form.fields.size(), "a field without its record slot");
  for (std::size_t i = 0; i < form.fields.size(); ++i) {
    const int at = form.recordOf[i];
    fuzz::check(at >= -1 && at < static_cast<int>(form.records.size()),
                "a record index out of range");
    if (at < 0) continue;
    auto& record = form.records[static_cast<std::size_t>(at)];
    const auto options = composer::formFieldOptions(form.fields[i]);
    fuzz::check(!options.empty(), "a field without even the empty option");
    if (composer::formFieldType(form.fields[i]) == "checkbox") {
      for (std::size_t box = 0; box <= options.size(); ++box) {
        composer::setCheckboxStatus(record, options, box, true);
      }
      fuzz::check(record["selectValues"].size() <= options.size(), "more checked than options");
    }
  }
  const nlohmann::json written = core::parseJson(composer::formJsonOf(form.records));
  fuzz::check(written.is_object(), "the form JSON is no object");
  fuzz::check(written.size() <= form.records.size(), "more form members than records");
}

void checkSettingsForm(const std::string& text) {
  const nlohmann::ordered_json definitions = core::parseOrderedJson(text);
  if (definitions.is_discarded()) return;
  std::vector<bots::BotSettingsValue> records;
  try {
    records = bots::botSettingsValuesOf(definitions);
  } catch (const bots::BotSettingsFormError&) {
    return;
  }
  std::set<std::string> ids;
  std::size_t i = 0;
  for (const auto& field : definitions) {
    auto& record = records[i++];
    ids.insert(bots::botSettingsText(record, "id"));
    const auto choices = bots::botSettingsChoicesOf(field);
    const std::string type = bots::botSettingsText(record, "type");
    if (type == "radio") {
      bots::pickBotSettingsRadio(record, choices, choices.size() - 1);
    } else if (type == "select") {
      bots::showBotSettingsSelect(record, choices);
      bots::pickBotSettingsSelect(record, choices, choices.back());
      fuzz::check(record["selectValue"].is_string(), "a select shows no text");
    } else if (type == "checkbox") {
      fuzz::check(record["selectStatus"].size() == choices.size(), "boxes and choices differ");
      for (std::size_t box = 0; box < choices.size(); ++box) {
        bots::tickBotSettingsCheckbox(record, choices, box, true);
      }
      fuzz::check(record["selectValues"].size() == choices.size(), "a ticked box is not listed");
    }
  }
  const nlohmann::json saved = core::parseJson(bots::botSettingsSavedForm(records));
  fuzz::check(saved.is_object() && saved.size() == ids.size(),
              "the saved form lost or made a field");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  checkInstructionForm(text);
  checkSettingsForm(text);
  return 0;
}
