// The settings form's data: the palette, new fields, the choices of an options text, the
// value records built from definitions with saved values, and the saved form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/bots/bot_settings_form_model.h"

namespace {

using nlohmann::ordered_json;

// The ordered JSON type keeps members as they were written, so comparing a dump in these tests
// also checks member order.
ordered_json definition(const std::string& text) { return ordered_json::parse(text); }

// The order of the palette is part of its contract, because the designer adds a field by its
// palette position: 1 is an input and 5 a select.
TEST(BotSettingsFormModel, PaletteAndNewFieldsKeepTheirOrders) {
  const auto& palette = bots::botSettingsPalette();
  std::vector<std::string> titles;
  for (const auto& entry : palette) titles.push_back(entry.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Radio 单选框", "Input 输入框", "Switch 开关",
                                              "Checkbox 多选框", "Textarea 多行输入框",
                                              "Select 选择器"}));
  EXPECT_EQ(palette[0].props.dump(),
            R"([{"type":"label","name":"标签"},)"
            R"({"type":"options","name":"选项","placeholder":"用#分割，如：北京#上海#天津"}])");
  EXPECT_EQ(palette[1].props.dump(),
            R"([{"type":"label","name":"标签"},{"type":"defaultValue","name":"默认内容"},)"
            R"({"type":"placeholder","name":"占位文本"}])");

  // The id is passed in, so the result can be compared as a whole. Each entry of props gets an
  // empty text in propsValue under its type, here label and defaultValue.
  const ordered_json field = bots::newBotSettingsField(palette[2], "abcdef");
  EXPECT_EQ(field.dump(),
            R"({"type":"switch","title":"Switch 开关","props":[{"type":"label","name":"标签"},)"
            R"({"type":"defaultValue","name":"默认状态","placeholder":"1：默认打开，0：默认关闭"}],)"
            R"("id":"abcdef","propsValue":{"label":"","defaultValue":""}})");

  // One draw says little about a random id, so fifty are checked for six letters from a to z.
  for (int i = 0; i < 50; ++i) {
    const std::string id = bots::randomBotSettingsFieldId();
    ASSERT_EQ(id.size(), 6u);
    for (char c : id) ASSERT_TRUE(c >= 'a' && c <= 'z') << id;
  }
}

TEST(BotSettingsFormModel, OptionsSplitAtEveryHashWithoutTrimming) {
  // The two splitters differ in one case: an empty text is one empty choice for the dialog but no
  // choice for the preview. A text of n hashes otherwise gives n + 1 choices in both, so "#" gives
  // two empty ones, and blanks around a choice stay.
  const struct {
    const char* options;
    std::vector<std::string> dialog;
    std::vector<std::string> preview;
  } cases[] = {
      {"a##b", {"a", "", "b"}, {"a", "", "b"}},
      {"北京#上海#天津", {"北京", "上海", "天津"}, {"北京", "上海", "天津"}},
      {"", {""}, {}},
      {"#", {"", ""}, {"", ""}},
      {" a # b", {" a ", " b"}, {" a ", " b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(bots::botSettingsChoices(c.options), c.dialog);
    EXPECT_EQ(bots::botSettingsPreviewChoices(c.options), c.preview);
  }
  // A definition without propsValue is read as if its options text were empty.
  EXPECT_EQ(bots::botSettingsChoicesOf(definition(R"({"type":"radio"})")),
            std::vector<std::string>{""});
}

TEST(BotSettingsFormModel, ValueRecordsTakeSavedMembersElseDefaults) {
  // Label, default and options come from propsValue, while saved values sit at the top level of
  // the definition. For a checkbox, selectStatus is the source and selectValues is built again
  // from it: with [true,false,true] the saved ["x"] is dropped and the first and third choices are
  // written. A status list that is too short is filled with false, and one that is too long is cut
  // to the number of choices.
  const struct {
    const char* definition;
    const char* record;
  } cases[] = {
      // A switch is on only for the default "1".
      {R"({"id":"s","type":"switch","propsValue":{"label":"推送","defaultValue":"1"}})",
       R"({"id":"s","type":"switch","label":"推送","value":true})"},
      {R"({"id":"s","type":"switch","propsValue":{"defaultValue":"0"}})",
       R"({"id":"s","type":"switch","label":"","value":false})"},
      {R"({"id":"s","type":"switch","propsValue":{"defaultValue":"yes"}})",
       R"({"id":"s","type":"switch","label":"","value":false})"},
      {R"({"id":"s","type":"switch","propsValue":{"defaultValue":""}})",
       R"({"id":"s","type":"switch","label":"","value":false})"},
      {R"({"id":"s","type":"switch","propsValue":{"defaultValue":"1"},"value":false})",
       R"({"id":"s","type":"switch","label":"","value":false})"},
      // An input starts with its default unless a value was saved, also an empty one.
      {R"({"id":"i","type":"input","propsValue":{"label":"城市","defaultValue":"北京"}})",
       R"({"id":"i","type":"input","label":"城市","value":"北京"})"},
      {R"({"id":"i","type":"input","propsValue":{"defaultValue":"北京"},"value":""})",
       R"({"id":"i","type":"input","label":"","value":""})"},
      {R"({"id":"i","type":"input","propsValue":{"defaultValue":"北京"},"value":null})",
       R"({"id":"i","type":"input","label":"","value":null})"},
      {R"({"id":"t","type":"textarea","propsValue":{"placeholder":"说点什么"}})",
       R"({"id":"t","type":"textarea","label":"","value":""})"},
      {R"({"id":"r","type":"radio","propsValue":{"options":"a#b"}})",
       R"({"id":"r","type":"radio","label":"","selectIndex":-1,"selectValue":""})"},
      {R"({"id":"r","type":"select","propsValue":{"options":"a#b"},"selectIndex":1,)"
       R"("selectValue":"b"})",
       R"({"id":"r","type":"select","label":"","selectIndex":1,"selectValue":"b"})"},
      {R"({"id":"c","type":"checkbox","propsValue":{"options":"北京#上海#天津"}})",
       R"({"id":"c","type":"checkbox","label":"","selectStatus":[false,false,false],)"
       R"("selectValues":[]})"},
      {R"({"id":"c","type":"checkbox","propsValue":{"options":"北京#上海#天津"},)"
       R"("selectStatus":[true,false,true],"selectValues":["x"]})",
       R"({"id":"c","type":"checkbox","label":"","selectStatus":[true,false,true],)"
       R"("selectValues":["北京","天津"]})"},
      // The options changed after the member saved: one entry per choice.
      {R"({"id":"c","type":"checkbox","propsValue":{"options":"北京#上海#天津"},)"
       R"("selectStatus":[true]})",
       R"({"id":"c","type":"checkbox","label":"","selectStatus":[true,false,false],)"
       R"("selectValues":["北京"]})"},
      {R"({"id":"c","type":"checkbox","propsValue":{"options":"北京#上海"},)"
       R"("selectStatus":[false,true,true,true]})",
       R"({"id":"c","type":"checkbox","label":"","selectStatus":[false,true],)"
       R"("selectValues":["上海"]})"},
      // A type outside the six, or none.
      {R"({"id":"x","type":"slider","propsValue":{"label":"音量","defaultValue":"3"},)"
       R"("value":7})",
       R"({"id":"x","type":"slider","label":"音量"})"},
      {R"({"id":"y"})", R"({"id":"y","type":"","label":""})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.definition);
    // Comparing the dumped text also catches an extra member, such as a value on the unknown type
    // "slider", whose saved 7 must not be carried over.
    EXPECT_EQ(bots::botSettingsValueOf(definition(c.definition)).dump(), c.record);
  }
}

TEST(BotSettingsFormModel, SavedMembersOfTheWrongTypeEndTheLoad) {
  // selectIndex must be a JSON integer, so "1", 1.5 and null all fail. A null is refused for a
  // switch, although the test above keeps a null for an input. The last form has a good first
  // entry and then a 5, which is no definition at all.
  const char* wrong[] = {
      R"([{"id":"r","type":"radio","selectIndex":"1"}])",
      R"([{"id":"r","type":"radio","selectIndex":1.5}])",
      R"([{"id":"r","type":"select","selectIndex":null}])",
      R"([{"id":"r","type":"select","selectValue":3}])",
      R"([{"id":"i","type":"input","value":1}])",
      R"([{"id":"t","type":"textarea","value":["a"]}])",
      R"([{"id":"s","type":"switch","value":"1"}])",
      R"([{"id":"s","type":"switch","value":null}])",
      R"([{"id":"c","type":"checkbox","selectStatus":[1,0]}])",
      R"([{"id":"c","type":"checkbox","selectStatus":true}])",
      R"([{"id":"i","type":"input"}, 5])",
  };
  for (const char* form : wrong) {
    SCOPED_TRACE(form);
    // The whole list is converted in one call, so a single bad entry gives an exception and no
    // partial list of records.
    EXPECT_THROW(bots::botSettingsValuesOf(definition(form)), bots::BotSettingsFormError);
  }
  // A member that a type does not read is not checked.
  EXPECT_NO_THROW(bots::botSettingsValuesOf(
      definition(R"([{"id":"i","type":"input","selectIndex":"x"}])")));
}

TEST(BotSettingsFormModel, ChoicesKeepTheirInvariants) {
  const std::vector<std::string> repeated = {"a", "b", "a"};
  auto select = bots::botSettingsValueOf(
      definition(R"({"id":"s","type":"select","propsValue":{"options":"a#b#a"}})"));
  // Showing a select fills in the first choice as its value because a drop-down has to display
  // something. The index stays -1, which still tells that the member has not picked.
  bots::showBotSettingsSelect(select, repeated);
  EXPECT_EQ(select["selectValue"], "a");
  EXPECT_EQ(select["selectIndex"], -1) << "drawn, not chosen";
  bots::pickBotSettingsSelect(select, repeated, "b");
  EXPECT_EQ(select["selectIndex"], 1);
  // "a" stands at positions 0 and 2. A pick is looked up by its text, so the index found is 0.
  bots::pickBotSettingsSelect(select, repeated, "a");
  EXPECT_EQ(select["selectIndex"], 0) << "the first position of a repeated choice";
  // An unknown choice leaves the record as it was, and the earlier "a" remains.
  bots::pickBotSettingsSelect(select, repeated, "z");
  EXPECT_EQ(select["selectValue"], "a") << "no such choice";

  const std::vector<std::string> cities = {"北京", "上海", "天津"};
  auto radio = bots::botSettingsValueOf(
      definition(R"({"id":"r","type":"radio","propsValue":{"options":"北京#上海#天津"}})"));
  bots::pickBotSettingsRadio(radio, cities, 2);
  // With three choices the last position is 2. Position 3 is ignored, so neither the index nor the
  // value of the pick before it changes.
  bots::pickBotSettingsRadio(radio, cities, 3);
  EXPECT_EQ(radio.dump(), R"({"id":"r","type":"radio","label":"","selectIndex":2,"selectValue":"天津"})");

  auto check = bots::botSettingsValueOf(
      definition(R"({"id":"c","type":"checkbox","propsValue":{"options":"北京#上海#天津"}})"));
  // The third choice is ticked before the first on purpose: selectValues follows the order of the
  // choices, not the order of the ticks.
  bots::tickBotSettingsCheckbox(check, cities, 2, true);
  bots::tickBotSettingsCheckbox(check, cities, 0, true);
  EXPECT_EQ(check["selectValues"], ordered_json({"北京", "天津"})) << "choice order";
  bots::tickBotSettingsCheckbox(check, cities, 2, false);
  // Position 7 is outside the three choices and must not make selectStatus longer.
  bots::tickBotSettingsCheckbox(check, cities, 7, true);
  EXPECT_EQ(check["selectStatus"], ordered_json({true, false, false}));
  EXPECT_EQ(check["selectValues"], ordered_json({"北京"}));
}

TEST(BotSettingsFormModel, SavedFormIsKeyedByIdAndTheLaterRecordWins) {
  EXPECT_EQ(bots::botSettingsSavedForm({}), "{}");
  // The id "a" comes twice, around "b". The later record replaces the earlier one but keeps its
  // place, so the saved form has "a" with the second default first and "b" after it.
  const auto records = bots::botSettingsValuesOf(definition(
      R"([{"id":"a","type":"input","propsValue":{"defaultValue":"一"}},)"
      R"({"id":"b","type":"switch"},)"
      R"({"id":"a","type":"input","propsValue":{"defaultValue":"二"}}])"));
  EXPECT_EQ(bots::botSettingsSavedForm(records),
            R"({"a":{"id":"a","type":"input","label":"","value":"二"},)"
            R"("b":{"id":"b","type":"switch","label":"","value":false}})");
}

}  // namespace
