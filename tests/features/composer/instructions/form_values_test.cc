/*
 * Checks the form model without any window: a definition text is turned into fields and value
 * records, the records are changed as the dialog would change them, and the result is written out
 * as one JSON object keyed by field id. Expected values are mostly compact JSON text, so the order
 * of keys is checked along with their content. The later tests feed in repeated ids, malformed
 * definitions and ill-formed bytes, where the builder has to return a usable result instead of
 * failing.
 */
#include "features/composer/form_values.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using composer::buildFormValueRecords;
using composer::formJsonOf;
using nlohmann::json;

// A definition is a list even for a single field, so {"id":"a"} becomes [{"id":"a"}].
std::string oneField(const json& field) { return json::array({field}).dump(); }

// The record a single-field definition opens with, as compact JSON.
std::string openedRecord(const json& field) {
  // "none" marks a definition without records, which keeps records[0] from being read on an empty
  // list. In dump(), -1 means no line breaks and false keeps non-ASCII text as it is, so the table
  // can spell out 红 directly.
  const auto values = buildFormValueRecords(oneField(field));
  return values.records.empty() ? "none" : values.records[0].dump(-1, ' ', false);
}

TEST(FormValues, ExampleFormGivesTheExactJson) {
  const std::string definition =
      json::array({{{"id", "city"},
                    {"type", "input"},
                    {"propsValue", {{"label", "城市"}, {"defaultValue", "北京"}}}},
                   {{"id", "unit"},
                    {"type", "radio"},
                    {"propsValue", {{"label", "单位"}, {"options", "C#F"}}}}})
          .dump();
  auto values = buildFormValueRecords(definition);
  ASSERT_EQ(values.records.size(), 2u);
  // The radio opens with index -1 and no value. Index and value are separate keys, so both have to
  // be set: option 1 of "C#F" is "F".
  values.records[1]["selectIndex"] = 1;  // the second button, as the dialog sets it
  values.records[1]["selectValue"] = "F";
  // The dialog's send test expects this same text, so a change to the format has to be made in
  // both places. The keys run id, type, label, which is not alphabetical: the records must keep
  // the order of insertion, unlike a plain nlohmann::json object, which sorts its keys.
  EXPECT_EQ(formJsonOf(values.records),
            "{\"city\":{\"id\":\"city\",\"type\":\"input\",\"label\":\"城市\",\"value\":\"北京\"},"
            "\"unit\":{\"id\":\"unit\",\"type\":\"radio\",\"label\":\"单位\",\"selectIndex\":1,"
            "\"selectValue\":\"F\"}}");
}

// The starting values differ by type in ways that are easy to mix up: a radio has nothing chosen
// (-1) while a select already holds option 0, and an input takes its default while a textarea
// drops it.
TEST(FormValues, EachTypeOpensWithItsRecord) {
  struct Case {
    const char* name;
    json field;
    // The whole record as text, or the word openedRecord() gives when there is none.
    const char* record;
  } cases[] = {
      {"input without default is null",
       {{"id", "a"}, {"type", "input"}, {"propsValue", {{"label", "L"}}}},
       R"({"id":"a","type":"input","label":"L","value":null})"},
      {"textarea ignores its default",
       {{"id", "b"}, {"type", "textarea"}, {"propsValue", {{"label", "L"}, {"defaultValue", "x"}}}},
       R"({"id":"b","type":"textarea","label":"L","value":""})"},
      {"radio starts unchosen",
       {{"id", "c"}, {"type", "radio"}, {"propsValue", {{"label", "L"}, {"options", "a#b"}}}},
       R"({"id":"c","type":"radio","label":"L","selectIndex":-1,"selectValue":""})"},
      {"select starts at its first option",
       {{"id", "d"}, {"type", "select"}, {"propsValue", {{"label", "L"}, {"options", "红#绿#蓝"}}}},
       R"({"id":"d","type":"select","label":"L","selectIndex":0,"selectValue":"红"})"},
      {"select without options has one empty option",
       {{"id", "e"}, {"type", "select"}, {"propsValue", {{"label", "L"}}}},
       R"({"id":"e","type":"select","label":"L","selectIndex":0,"selectValue":""})"},
      {"switch on with exactly 1",
       {{"id", "f"}, {"type", "switch"}, {"propsValue", {{"label", "L"}, {"defaultValue", "1"}}}},
       R"({"id":"f","type":"switch","label":"L","value":true})"},
      {"switch off otherwise",
       {{"id", "g"},
        {"type", "switch"},
        {"propsValue", {{"label", "L"}, {"defaultValue", "true"}}}},
       R"({"id":"g","type":"switch","label":"L","value":false})"},
      {"checkbox one false per option",
       {{"id", "h"}, {"type", "checkbox"}, {"propsValue", {{"label", "L"}, {"options", "a#b#c"}}}},
       R"({"id":"h","type":"checkbox","label":"L","selectStatus":[false,false,false],"selectValues":[]})"},
      {"missing label is null",
       {{"id", "i"}, {"type", "input"}, {"propsValue", {{"defaultValue", "v"}}}},
       R"({"id":"i","type":"input","label":null,"value":"v"})"},
      {"unknown type has none",
       {{"id", "j"}, {"type", "rate"}, {"propsValue", json::object()}},
       "none"},
  };
  for (const auto& c : cases) {
    // The case name is printed on failure, since the loop gives every case the same source
    // position.
    EXPECT_EQ(openedRecord(c.field), c.record) << c.name;
  }
}

TEST(FormValues, CheckboxValuesFollowTheBoxesInOptionOrder) {
  auto values = buildFormValueRecords(
      oneField({{"id", "h"}, {"type", "checkbox"}, {"propsValue", {{"options", "a#b#c"}}}}));
  // The options are handed over separately from the record, so they must match the definition's
  // "a#b#c" in number and order.
  const std::vector<std::string> options = {"a", "b", "c"};
  auto& record = values.records[0];
  // The last box is ticked first on purpose: the values still come out as ["a","c"], in option
  // order and not in the order of the presses.
  composer::setCheckboxStatus(record, options, 2, true);
  composer::setCheckboxStatus(record, options, 0, true);
  EXPECT_EQ(record["selectStatus"].dump(), "[true,false,true]");
  EXPECT_EQ(record["selectValues"].dump(), R"(["a","c"])");
  composer::setCheckboxStatus(record, options, 0, false);
  // Clearing box 0 takes "a" out again and leaves "c" from box 2.
  EXPECT_EQ(record["selectValues"].dump(), R"(["c"])");
}

TEST(FormValues, RepeatedIdKeepsItsPlaceAndTakesTheLaterRecord) {
  // The first "x" fixes the position and the last one the content, so the textarea's record gives
  // way to the switch that is on, still ahead of "y".
  const auto values = buildFormValueRecords(
      json::array({{{"id", "x"}, {"type", "textarea"}, {"propsValue", json::object()}},
                   {{"id", "y"}, {"type", "switch"}, {"propsValue", json::object()}},
                   {{"id", "x"}, {"type", "switch"}, {"propsValue", {{"defaultValue", "1"}}}}})
          .dump());
  EXPECT_EQ(formJsonOf(values.records),
            R"({"x":{"id":"x","type":"switch","label":null,"value":true},)"
            R"("y":{"id":"y","type":"switch","label":null,"value":false}})");
}

TEST(FormValues, MalformedDefinitionsGiveNoRecordsAndAnEmptyForm) {
  struct Case {
    const char* name;
    std::string definition;
    // Fields are counted even when they give no record: the three elements that are no objects
    // make 3 fields and 0 records.
    std::size_t fields;
  } cases[] = {
      {"empty text", "", 0},
      {"not JSON", "{oops", 0},
      {"an object, not a list", R"({"id":"a","type":"input"})", 0},
      {"a text", R"("input")", 0},
      {"elements that are not objects", R"([1,"input",null])", 3},
      {"propsValue not an object", R"([{"id":"a","type":"input","propsValue":"x"}])", 1},
  };
  for (const auto& c : cases) {
    const auto values = buildFormValueRecords(c.definition);
    EXPECT_EQ(values.fields.size(), c.fields) << c.name;
    EXPECT_TRUE(values.records.empty()) << c.name;
    // recordOf links a field to its record, and -1 means it has none. Where there are no fields at
    // all, the loop has nothing to check.
    for (int r : values.recordOf) EXPECT_EQ(r, -1) << c.name;
    EXPECT_EQ(formJsonOf(values.records), "{}") << c.name;
  }
}

// A definition comes from a bot's author: nested too deep it is malformed (rather than
// overflowing the stack while it is copied), and one ill-formed byte costs only that byte.
TEST(FormValues, DeepOrIllFormedDefinitionsNeitherCrashNorLoseTheForm) {
  // The brackets balance, so the depth alone makes this malformed. The whole definition is then
  // dropped, including the outer list's single element.
  const std::string deep =
      R"([{"type":"input","id":)" + std::string(100000, '[') + std::string(100000, ']') + "}]";
  EXPECT_TRUE(buildFormValueRecords(deep).fields.empty());
  // The byte 0xFF can never occur in UTF-8. It is replaced by U+FFFD, written EF BF BD below, and
  // the rest of the label survives. Each hex escape ends at 城 because that is no hex digit; a
  // letter from a to f there would become part of the escape.
  const auto values = buildFormValueRecords(
      "[{\"id\":\"a\",\"type\":\"input\",\"propsValue\":{\"label\":\"\xff城市\"}}]");
  ASSERT_EQ(values.records.size(), 1u);
  EXPECT_EQ(values.records[0]["label"], "\xEF\xBF\xBD城市");
}

TEST(FormValues, NonAsciiAndControlCharactersAreWrittenAsJsonWants) {
  auto values = buildFormValueRecords(
      oneField({{"id", "a"}, {"type", "input"}, {"propsValue", {{"label", "名/称"}}}}));
  // This holds a real line break and real quotes, while the raw string below holds the
  // two-character escapes they turn into. The slash and the Chinese text must come through
  // unescaped.
  values.records[0]["value"] = "第一行\n\"引号\"";
  EXPECT_EQ(formJsonOf(values.records),
            R"({"a":{"id":"a","type":"input","label":"名/称","value":"第一行\n\"引号\""}})");
}

}  // namespace
