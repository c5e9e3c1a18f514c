// The catalog's functions and bound values: results of each function on a table of
// arguments, calls nested in calls and in formatString, checks, and agent-given patterns
// that must neither hang nor crash.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/a2ui_log.h"
#include "features/agent_cards/a2ui/component_tree.h"
#include "features/agent_cards/a2ui/functions.h"

namespace {

using nlohmann::json;

// The call is kept as JSON text so that it can also name the failing row. An expected value of
// nullptr becomes JSON null, which is how a row says that a call gives no value.
struct FnCase {
  const char* call;
  json expected;
};

// gtest builds a new fixture for each test, so a write such as the new age in the checks test does
// not reach the others. The log hook is set through a free function and outlives the fixture, so
// it has to be put back by hand.
class FunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The age is 17 so that a minimum of 18 fails by one. "/missing", used in the table below, is
    // deliberately not set here.
    model_.set("/user", json{{"name", "李明"}, {"age", 17}, {"mail", "li@example.com"}});
    model_.set("/items", json::array({1, 2, 3}));
    model_.set("/price", 1234.5);
    // A path that exists but holds an empty text is a different case from a path that is absent;
    // `required` has to refuse both.
    model_.set("/empty", "");
    // The hook captures this fixture and writes to `logs_`, so it may stay installed only while
    // the fixture lives.
    a2ui::setLogHook([this](a2ui::LogLevel, const std::string& t) { logs_.push_back(t); });
  }
  // An empty function takes the capturing hook away; a line logged after this test would otherwise
  // write into a destroyed vector.
  void TearDown() override { a2ui::setLogHook({}); }

  // The default empty context is enough for the table, whose paths all start with a slash.
  // Malformed JSON in `text` throws from the parser and fails the test.
  json eval(const std::string& text, const std::string& context = "") {
    return a2ui::evaluateValue(json::parse(text), model_, context);
  }

  a2ui::DataModel model_;
  std::vector<std::string> logs_;
};

TEST_F(FunctionsTest, EachFunctionOnATableOfArguments) {
  // Some rows pin down less obvious rules. "李明你好" is 12 bytes in UTF-8 but passes a maximum of 4,
  // so length counts characters. The text "20" is accepted as a number. The pattern "[" does not
  // compile and gives false instead of throwing. With no decimals 1234.5 becomes 1,235, where
  // rounding half to even would give 1,234. In formatString a backslash before ${ keeps the braces
  // as text, and an array is joined with commas.
  const std::vector<FnCase> cases = {
      {R"({"call":"required","args":{"value":{"path":"/user/name"}}})", true},
      {R"({"call":"required","args":{"value":{"path":"/empty"}}})", false},
      {R"({"call":"required","args":{"value":{"path":"/missing"}}})", false},
      {R"({"call":"required","args":{"value":[]}})", false},
      {R"({"call":"regex","args":{"value":"abc","pattern":"^[a-z]+$"}})", true},
      {R"({"call":"regex","args":{"value":"123","pattern":"^[a-z]+$"}})", false},
      {R"({"call":"regex","args":{"value":"abc","pattern":"["}})", false},
      {R"({"call":"length","args":{"value":"李明你好","min":2,"max":4}})", true},
      {R"({"call":"length","args":{"value":"李","min":2}})", false},
      {R"({"call":"length","args":{"value":"abcde","max":4}})", false},
      {R"({"call":"numeric","args":{"value":{"path":"/user/age"},"min":18}})", false},
      {R"({"call":"numeric","args":{"value":"20","min":18,"max":30}})", true},
      {R"({"call":"numeric","args":{"value":"abc","min":0}})", false},
      {R"({"call":"email","args":{"value":"test+label@example.com"}})", true},
      {R"({"call":"email","args":{"value":"test@test"}})", false},
      {R"({"call":"email","args":{"value":"test@test.c"}})", false},
      {R"({"call":"email","args":{"value":"test@.com"}})", false},
      {R"({"call":"email","args":{"value":"invalid"}})", false},
      {R"({"call":"and","args":{"values":[true,{"call":"required","args":{"value":"x"}}]}})", true},
      {R"({"call":"and","args":{"values":[true,false]}})", false},
      {R"({"call":"or","args":{"values":[false,{"path":"/missing"}]}})", false},
      {R"({"call":"or","args":{"values":[false,true]}})", true},
      {R"({"call":"not","args":{"value":false}})", true},
      {R"({"call":"not","args":{"value":{"call":"email","args":{"value":"x"}}}})", true},
      {R"({"call":"pluralize","args":{"value":1,"one":"apple","other":"apples"}})", "apple"},
      {R"({"call":"pluralize","args":{"value":2,"one":"apple","other":"apples"}})", "apples"},
      {R"({"call":"pluralize","args":{"value":0,"zero":"none","other":"many"}})", "none"},
      {R"({"call":"formatNumber","args":{"value":1234.56,"decimals":1}})", "1,234.6"},
      {R"({"call":"formatNumber","args":{"value":1234.5,"decimals":2,"grouping":false}})",
       "1234.50"},
      {R"({"call":"formatNumber","args":{"value":"x"}})", nullptr},
      {R"({"call":"formatCurrency","args":{"value":{"path":"/price"},"currency":"CNY"}})",
       "¥1,234.50"},
      {R"({"call":"formatDate","args":{"value":"2026-03-05T08:04:09","format":"yyyy/MM/dd HH:mm"}})",
       "2026/03/05 08:04"},
      {R"({"call":"formatDate","args":{"value":"not a date","format":"yyyy"}})", nullptr},
      {R"({"call":"formatString","args":{"value":"你好，${/user/name}！"}})", "你好，李明！"},
      {R"({"call":"formatString","args":{"value":"\\${kept} ${/items}"}})", "${kept} 1,2,3"},
      {R"({"call":"formatString","args":{"value":"共 ${formatNumber(value:${/price}, decimals:0)} 元"}})",
       "共 1,235 元"},
      {R"({"call":"formatString","args":{"value":"${pluralize(value:1, one:'item', other:'items')}"}})",
       "item"},
      {R"({"call":"noSuchFunction","args":{}})", nullptr},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after one fails, and the streamed call
  // text tells which row it was.
  for (const auto& c : cases) {
    EXPECT_EQ(eval(c.call), c.expected) << c.call;
  }
}

TEST_F(FunctionsTest, RelativePathsReadTheDataContextAndReadsAreCollected) {
  // Evaluation fills this with the paths it read, given in full: the relative `name` under the
  // context "/user" is reported as "/user/name", while "/price" starts with a slash and ignores
  // the context.
  a2ui::ReadPaths reads;
  const json v = a2ui::evaluateValue(
      json::parse(R"({"call":"formatString","args":{"value":"${name} ${/price}"}})"), model_,
      "/user", &reads);
  // A number put straight into a text keeps its plain form, 1234.5, without the grouping and
  // padding that formatNumber and formatCurrency add.
  EXPECT_EQ(v, "李明 1234.5");
  EXPECT_EQ(reads, (a2ui::ReadPaths{"/user/name", "/price"}));
  // A Text whose text is a call reads through the common resolver too.
  const json text = json::parse(R"({"text":{"call":"formatString","args":{"value":"${age}岁"}}})");
  EXPECT_EQ(a2ui::resolveText(text, "text", model_, "/user"), "17岁");
}

TEST_F(FunctionsTest, ChecksGiveTheFirstFailingMessage) {
  // The first check passes and the other two both fail at age 17, so the message returned shows
  // that the order of the array decides.
  const json component = json::parse(R"({"checks":[
      {"condition":{"call":"required","args":{"value":{"path":"/user/name"}}},"message":"必填"},
      {"condition":{"call":"numeric","args":{"value":{"path":"/user/age"},"min":18}},"message":"未成年"},
      {"condition":false,"message":"不会读到"}]})");
  const auto r = a2ui::runChecks(component, model_, "");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "未成年");
  // With 20 the numeric check passes as well, and the constant false after it becomes the first
  // failure.
  model_.set("/user/age", 20);
  EXPECT_EQ(a2ui::runChecks(component, model_, "").message, "不会读到");
  // A component without a `checks` key has nothing to fail and counts as ok.
  EXPECT_TRUE(a2ui::runChecks(json::object(), model_, "").ok);
  // A message of the wrong type fails without a text rather than throwing.
  EXPECT_FALSE(a2ui::runChecks(json::parse(R"({"checks":[{"condition":false,"message":5}]})"),
                               model_, "")
                   .ok);
}

TEST_F(FunctionsTest, LookAheadPatternsWorkAndRunawayPatternsStopAtTheirLimit) {
  // Each look-ahead tests the whole text from its start without consuming it: one asks for a
  // digit, one for a letter, and the rest for six or more characters. "abc123" meets all three,
  // "abcdef" has no digit, and "a1" has both kinds but is only two long.
  const std::string strong = "^(?=.*\\d)(?=.*[a-zA-Z]).{6,}$";
  EXPECT_TRUE(a2ui::limitedRegexFind(strong, "abc123"));
  EXPECT_FALSE(a2ui::limitedRegexFind(strong, "abcdef"));
  EXPECT_FALSE(a2ui::limitedRegexFind(strong, "a1"));
  // The text ends in "!", so no run of a's can reach the end of it. With nested repeats a
  // backtracking matcher may try every way of splitting the run, about 2 to the power n-1 for n
  // letters, which for 5000 would not finish without a limit.
  const std::string secret = std::string(5000, 'a') + "!";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(a2ui::limitedRegexFind("(a+)+$", secret + "b!"));
  // The bound is loose on purpose: it separates a search that stops from one that runs away,
  // without depending on the speed of the machine. The steady clock is not moved by changes to the
  // system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(logs_.empty());
  // The log names the failure, never the value matched.
  for (const auto& line : logs_) EXPECT_EQ(line.find("aaaa"), std::string::npos) << line;
  // An unclosed group does not compile; the answer is no match, not an exception.
  EXPECT_FALSE(a2ui::limitedRegexFind("(", "x"));
}

TEST_F(FunctionsTest, OpenUrlGoesToTheHook) {
  std::vector<std::string> opened;
  // The hook holds a reference to the local vector, so it is removed below before the vector goes
  // out of scope.
  a2ui::setOpenUrlHook([&](const std::string& u) { opened.push_back(u); });
  eval(R"({"call":"openUrl","args":{"url":"https://example.com/a"}})");
  a2ui::setOpenUrlHook({});
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));
}

}  // namespace
