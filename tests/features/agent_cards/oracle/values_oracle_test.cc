// Bound values, function results and the context of a press against the reference
// implementation (@a2ui/web_core, installed by scripts/install-deps.sh). Formats that
// follow the locale are left out: the reference runs in the tool's locale, the client in
// Chinese.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/agent_cards/a2ui/functions.h"
#include "tests/features/agent_cards/oracle/reference_oracle.h"

namespace {

using nlohmann::json;

// Evaluates a table of bound values and function calls, and one press context, with the client's
// functions and with the reference, and expects equal JSON. Each case pairs a value, written as
// JSON text, with the data path it is read from. All cases go to the reference script in one run
// and come back in the same order, so results are matched by index. The two sides work on the same
// model, which no case changes.
struct ValueCase {
  const char* value;
  const char* path;
};

TEST(ValuesOracle, FunctionResultsAndPressContextsMatchTheReference) {
  ASSERT_EQ(cardtest::referenceOracleMissing(), "");
  const json model = json::parse(
      R"({"user":{"name":"李明","age":17,"mail":"li@example.com"},"items":[{"n":"a"},{"n":"b"}],)"
      R"("price":1234.5,"empty":"","flags":{"on":true,"off":false},"tags":["x","y"]})");
  // Relative paths are joined to the case's path: "n" at "/items/1" reads "b", and `${age}` at
  // "/user" reads 17. The raw strings still go through the JSON parser, so a double backslash in
  // them reaches the function as one: `\${raw}` in the format case and `\d` in the regex cases.
  const std::vector<ValueCase> cases = {
      {R"({"path":"n"})", "/items/1"},
      {R"({"path":"/missing"})", "/"},
      {R"("literal")", "/"},
      {R"({"call":"formatString","args":{"value":"你好 ${/user/name}, ${age}"}})", "/user"},
      {R"({"call":"formatString","args":{"value":"\\${raw} ${/tags}"}})", "/"},
      {R"({"call":"formatString","args":{"value":"${formatNumber(value:${/price}, decimals:1)}"}})", "/"},
      {R"({"call":"formatNumber","args":{"value":1234.5,"decimals":0}})", "/"},
      {R"({"call":"formatNumber","args":{"value":{"path":"/price"},"decimals":2,"grouping":false}})", "/"},
      {R"({"call":"required","args":{"value":{"path":"/empty"}}})", "/"},
      {R"({"call":"required","args":{"value":{"path":"/user/name"}}})", "/"},
      {R"({"call":"required","args":{"value":{"path":"/tags"}}})", "/"},
      {R"({"call":"length","args":{"value":"李明你好","max":3}})", "/"},
      {R"({"call":"length","args":{"value":{"path":"/user/name"},"min":2}})", "/"},
      {R"({"call":"numeric","args":{"value":{"path":"/user/age"},"min":18}})", "/"},
      {R"({"call":"numeric","args":{"value":"20","min":18,"max":30}})", "/"},
      {R"({"call":"email","args":{"value":{"path":"/user/mail"}}})", "/"},
      {R"({"call":"email","args":{"value":"test@test.c"}})", "/"},
      {R"({"call":"regex","args":{"value":"abc123","pattern":"^(?=.*\\d)[a-z0-9]{6}$"}})", "/"},
      {R"({"call":"regex","args":{"value":"abcdef","pattern":"^(?=.*\\d)[a-z0-9]{6}$"}})", "/"},
      {R"({"call":"and","args":{"values":[{"path":"/flags/on"},{"call":"required","args":{"value":"x"}}]}})", "/"},
      // (Bound elements of "values" are read by us as the schema says and taken as they are
      // by the reference, so only literal lists are compared.)
      {R"({"call":"or","args":{"values":[false,false]}})", "/"},
      {R"({"call":"or","args":{"values":[false,true]}})", "/"},
      {R"({"call":"not","args":{"value":{"path":"/flags/off"}}})", "/"},
      {R"({"call":"pluralize","args":{"value":1,"one":"item","other":"items"}})", "/"},
      {R"({"call":"pluralize","args":{"value":{"path":"/user/age"},"one":"item","other":"items"}})", "/"},
  };
  // The context mixes an absolute path, a path relative to the row, a literal, a list and a
  // function call. Read at "/items/0", "n" is "a", and the greeting's `${n}` refers to the same
  // field.
  const json action = json::parse(
      R"({"event":{"name":"go","context":{"who":{"path":"/user/name"},"n":{"path":"n"},"lit":5,)"
      R"("tags":{"path":"/tags"},"greet":{"call":"formatString","args":{"value":"hi ${n}"}}}}})");
  json input = {{"model", model}, {"values", json::array()},
                {"actions", json::array({{{"action", action}, {"path", "/items/0"}}})}};
  // Appended in table order, which the comparison by index below depends on.
  for (const auto& c : cases) input["values"].push_back({{"value", json::parse(c.value)}, {"path", c.path}});
  const json reference = cardtest::runReferenceOracle("oracle_values.mjs", input);
  ASSERT_TRUE(reference.is_object());

  a2ui::DataModel ours;
  // Setting the root path gives our model the whole document that the script receives as "model".
  ours.set("/", model);
  // A fatal check, because a shorter answer would make the indexing below run past its end.
  ASSERT_EQ(reference["values"].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].value);
    const json mine = a2ui::evaluateValue(json::parse(cases[i].value), ours, cases[i].path);
    const json& theirs = reference["values"][i];
    // Where the reference reports an error there is no value to compare with, so ours may be
    // either null or false. Any other result of ours fails.
    if (theirs.is_object() && theirs.contains("error")) {
      EXPECT_TRUE(mine.is_null() || mine == false) << mine << " vs " << theirs;
    } else {
      EXPECT_EQ(mine, theirs);
    }
  }
  // The context of a press, read in the template item's data context.
  const json resolved = reference["actions"][0]["event"]["context"];
  // Our function takes the inner event object, while the script was given the whole action; hence
  // the extra ["event"] step on both lines.
  EXPECT_EQ(a2ui::resolveActionContext(action["event"], ours, "/items/0"), resolved);
}

}  // namespace
