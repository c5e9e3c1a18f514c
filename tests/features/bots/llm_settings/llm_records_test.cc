// The stored formats of an LLM bot's settings, without widgets: the compact writer, the
// records read from the service, the editors' checks and ids, and the MCP template.
#include <gtest/gtest.h>

#include <set>

#include "core/config/settings.h"
#include "features/bots/llm/llm_editors.h"
#include "features/bots/llm/llm_settings.h"

namespace {

using bots::JsonObject;

TEST(LlmRecordsTest, TheWriterIsCompactOrderedAndKeepsUtf8) {
  JsonObject variable = JsonObject::object();
  variable["id"] = "abc";
  variable["name"] = "city";
  variable["label"] = "城市";
  variable["type"] = "select";
  variable["options"] = "北京#上海#广州";
  variable["custom"] = {{"z", 1}, {"a", nullptr}};
  EXPECT_EQ(
      bots::variablesJson({bots::LlmVariable{variable}}),
      R"([{"id":"abc","name":"city","label":"城市","type":"select","options":"北京#上海#广州","custom":{"z":1,"a":null}}])");
  // Empty lists are written as "[]", not as an empty text or null, and these are the texts a save
  // sends.
  EXPECT_EQ(bots::variablesJson({}), "[]");
  EXPECT_EQ(bots::mcpEntriesJson({}), "[]");
  EXPECT_EQ(bots::writeLlmJson(JsonObject::object()), "{}");
  // A configuration keeps its line breaks inside the string.
  JsonObject entry = {{"id", "xyz"}, {"name", "栎桥"}, {"config", "{\n  \"a\": \"b\"\n}"}};
  // In the raw string \n is a backslash and an n: the line break is escaped on writing and does
  // not split the text into lines.
  EXPECT_EQ(bots::mcpEntriesJson({bots::McpServerEntry{entry}}),
            R"([{"id":"xyz","name":"栎桥","config":"{\n  \"a\": \"b\"\n}"}])");
}

// Reading and writing back gives the same text, so members this program does not know survive an
// edit, in their old place.
TEST(LlmRecordsTest, StoredArraysKeepUnknownMembersAndRefuseOtherKinds) {
  auto list = bots::decodeObjectArray(R"([{"id":"a","extra":[1,2],"name":"n"}])");
  ASSERT_TRUE(list);
  EXPECT_EQ(bots::writeLlmJson((*list)[0]), R"({"id":"a","extra":[1,2],"name":"n"})");
  // One element that is not an object refuses the whole array, as with "[{}, 2]". The last text is
  // a JSON string that contains "[]"; it is not decoded a second time.
  for (const char* bad : {"{}", "[1]", "[{}, 2]", "not json", "null", "\"[]\""}) {
    EXPECT_FALSE(bots::decodeObjectArray(bad)) << bad;
  }
  EXPECT_TRUE(bots::decodeObjectArray("[]"));
  EXPECT_TRUE(bots::decodeObject("{}"));
  for (const char* bad : {"[]", "1", "{", ""}) EXPECT_FALSE(bots::decodeObject(bad)) << bad;
}

TEST(LlmRecordsTest, VendorsReadTheirModelsAndParameters) {
  // Tells apart a model list, the text "null", a missing member and a JSON null. Only the text
  // sets subItemsNullText; none of the last three gives a list.
  struct Case {
    const char* json;
    bool hasModels;
    std::size_t models;
    bool nullText;
  };
  const Case cases[] = {
      {R"({"id":1,"name":"a","subItems":[{"name":"m1","tag":"t"},{"name":"m2"}]})", true, 2, false},
      {R"({"id":1,"name":"a","subItems":"null"})", false, 0, true},
      {R"({"id":1,"name":"a"})", false, 0, false},
      {R"({"id":1,"name":"a","subItems":null})", false, 0, false},
  };
  for (const auto& c : cases) {
    const auto v = bots::llmVendorFromJson(JsonObject::parse(c.json));
    EXPECT_EQ(v.subItems.has_value(), c.hasModels) << c.json;
    if (v.subItems) EXPECT_EQ(v.subItems->size(), c.models) << c.json;
    EXPECT_EQ(v.subItemsNullText, c.nullText) << c.json;
  }
  // An id sent as text is read as a number, "4" giving 4. A missing name stays unset, and
  // displayName() turns that into an empty text.
  const auto v = bots::llmVendorFromJson(JsonObject::parse(R"({"id":"4","parentId":2})"));
  EXPECT_EQ(v.id, 4);
  EXPECT_FALSE(v.name);
  EXPECT_EQ(v.displayName(), "");

  // Of the five elements two remain: the repeated "API Key" is dropped at its second place, and
  // the object without a name and the bare 3 are skipped. A text that is no array gives no value
  // at all, unlike an array without names.
  EXPECT_EQ(*bots::llmParamNames(
                R"([{"name":"API Key"},{"name":"Secret"},{"name":"API Key"},{"type":"x"},3])"),
            (std::vector<std::string>{"API Key", "Secret"}));
  EXPECT_FALSE(bots::llmParamNames("{\"name\":\"x\"}"));
  EXPECT_FALSE(bots::llmParamNames("[{"));

  const auto custom = bots::customLlmVendor();
  EXPECT_EQ(custom.id, -1);
  EXPECT_EQ(custom.displayName(), "自定义");
  // Compared as exact text, spaces included, since params is kept as JSON text and parsed only
  // when the names are needed.
  EXPECT_EQ(*custom.params, R"([{"name": "API Key", "type": "input"}])");
  EXPECT_FALSE(custom.subItems);
  EXPECT_TRUE(custom.icon.ends_with("model-other.png"));
}

TEST(LlmRecordsTest, StoredSettingsWithoutAnIdReadNothingElse) {
  // An id of 0 stands for nothing stored, so the rest of the record is ignored: isNeedReply stays
  // at its default 1 although the record says 0.
  const auto none =
      bots::llmBotSettingFromJson(JsonObject::parse(R"({"id":0,"llmName":"x","isNeedReply":0})"));
  EXPECT_EQ(none.id, 0);
  EXPECT_EQ(none.llmName, "");
  EXPECT_EQ(none.isNeedReply, 1);
  // With a real id the values are taken as they are. A count of 30 is not cut to the limit of
  // twenty here; the page's save checks that.
  const auto some = bots::llmBotSettingFromJson(
      JsonObject::parse(R"({"id":3,"llmId":-1,"historyCount":30,"key":"{}","isNeedReply":0})"));
  EXPECT_EQ(some.llmId, -1);
  EXPECT_EQ(some.historyCount, 30);
  EXPECT_EQ(some.key, "{}");
  EXPECT_EQ(some.isNeedReply, 0);
}

// Numbers come as integers, texts of digits or floating point; one no int64 holds falls back.
TEST(LlmRecordsTest, NumbersOfAnyFormWithinRangeOnly) {
  // The fallback is 7, so a 7 means the value was refused. Fractions are cut toward zero, 30.9 to
  // 30 and -2.5 to -2. 9.3e18 is just above the largest int64, about 9.22e18, and "3x" is not read
  // as 3.
  struct Case {
    const char* value;
    std::int64_t expected;
  } cases[] = {
      {"30", 30},    {"\"30\"", 30}, {"30.9", 30},  {"-2.5", -2},
      {"1e300", 7},  {"-1e300", 7},  {"9.3e18", 7}, {"\"99999999999999999999\"", 7},
      {"\"3x\"", 7}, {"null", 7},
  };
  for (const auto& c : cases) {
    // The value is pasted in as raw JSON, so the escaped quotes in the table decide between a
    // number and a text.
    const auto object = JsonObject::parse(std::string(R"({"historyCount":)") + c.value + "}");
    EXPECT_EQ(bots::jsonInt(object, "historyCount", 7), c.expected) << c.value;
  }
}

TEST(LlmRecordsTest, AnyJsonValueIsAValidConfiguration) {
  // Only the syntax counts, so bare numbers, texts and null pass as well. An empty text, an
  // unclosed brace and a trailing comma do not.
  const std::pair<const char*, bool> cases[] = {{"{\"mcpServers\":{}}", true},
                                                {"[1,2]", true},
                                                {"42", true},
                                                {"\"text\"", true},
                                                {"true", true},
                                                {"null", true},
                                                {"{", false},
                                                {"{\"a\": {}", false},
                                                {"", false},
                                                {"abc", false},
                                                {"[1,]", false}};
  for (const auto& [text, valid] : cases) EXPECT_EQ(bots::isValidJsonText(text), valid) << text;
}

TEST(LlmRecordsTest, EntryIdsAreThreeLowercaseLetters) {
  std::set<std::string> seen;
  // Three letters give 26 * 26 * 26 = 17576 ids, so 200 draws normally repeat about once. The
  // bound of 150 leaves ample room for chance and still catches a generator stuck on a few values.
  for (int i = 0; i < 200; ++i) {
    const std::string id = bots::randomEntryId();
    ASSERT_EQ(id.size(), 3u);
    for (char c : id) EXPECT_TRUE(c >= 'a' && c <= 'z') << id;
    seen.insert(id);
  }
  EXPECT_GT(seen.size(), 150u) << "ids repeat far too often";
}

TEST(LlmRecordsTest, TheTemplateNamesTheChatApiHost) {
  core::Settings s = core::settings();
  const core::Settings before = s;
  // An http base with a port and a trailing slash. The template keeps host and port, drops the
  // slash, changes the scheme to https and appends /mcp.
  s.chatApiBase = "http://127.0.0.1:4567/";
  core::setSettings(s);
  EXPECT_EQ(bots::defaultMcpTemplate(),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"qiaolink-bot\": {\n"
            "      \"url\": \"https://127.0.0.1:4567/mcp\",\n"
            "      \"headers\": {\n"
            "        \"Authorization\": \"Bearer Token\"\n"
            "      }\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_TRUE(bots::isValidJsonText(bots::defaultMcpTemplate()));
  // The settings are shared by the whole process. The checks above are EXPECTs, which carry on
  // after a failure, so this restore is still reached.
  core::setSettings(before);
}

}  // namespace
