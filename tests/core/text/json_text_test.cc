/*
 * Checks that JSON is read leniently where text is bad and strictly where structure is bad. Broken
 * bytes, lone surrogates and NUL escapes inside strings turn into the replacement character, while
 * malformed or too deeply nested text gives a discarded value instead of an exception. Writing is
 * checked as the reverse path: dumpJson must give valid text even for strings that never went
 * through the parser. The last test reads the answer's code from parsed documents. Many cases go
 * through both parseJson and parseOrderedJson, which must agree.
 */
#include "core/text/json_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/utf8.h"
#include "tests/support/bad_text.h"

namespace {

using testsupport::kReplacementChar;

TEST(JsonText, AnAnswerWithBadBytesInAStringIsReadNotLost) {
  for (const auto& bad : testsupport::badTexts()) {
    SCOPED_TRACE(bad.name);
    // The bad bytes sit in one field between good ones, so the checks on code and id show that the
    // damage stays inside nickname.
    const std::string body =
        R"({"code":1,"msg":"ok","data":{"nickname":")" + bad.bytes + R"(","id":"u1"}})";
    const auto doc = core::parseJson(body);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc["code"], 1);
    EXPECT_EQ(doc["data"]["id"], "u1");
    const std::string nickname = doc["data"]["nickname"];
    EXPECT_TRUE(core::isValidText(nickname));
    EXPECT_NE(nickname.find(kReplacementChar), std::string::npos);
    EXPECT_NO_THROW(doc.dump());  // the parsed value is safe to write again
  }
}

TEST(JsonText, LoneSurrogateAndNulEscapesBecomeTheReplacement) {
  struct Case {
    const char* json;
    std::string expected;
  };
  const Case cases[] = {
      {R"(["a\ud800b"])", std::string("a") + kReplacementChar + "b"},
      {R"(["a\uDC00b"])", std::string("a") + kReplacementChar + "b"},
      {R"(["\ud800"])", kReplacementChar},
      {R"(["\ud800\ud800\udc00"])", std::string(kReplacementChar) + "\xF0\x90\x80\x80"},
      {R"(["a\u0000b"])", std::string("a") + kReplacementChar + "b"},
      {R"(["\ud83d\ude00"])", "\xF0\x9F\x98\x80"},  // a real pair stays
      {R"(["\\ud800"])", "\\ud800"},                // an escaped backslash, not an escape
      {R"(["\"\ud800"])", std::string("\"") + kReplacementChar},
      {R"(["\u00e9"])", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto doc = core::parseJson(c.json);
    ASSERT_FALSE(doc.is_discarded());
    EXPECT_EQ(doc[0].get<std::string>(), c.expected);
  }
}

TEST(JsonText, MalformedTextIsDiscardedWithoutThrowing) {
  for (const char* text : {"", "{", "nope", R"({"a":"\u12"})", "[1,]"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(core::parseJson(text).is_discarded());
    EXPECT_TRUE(core::parseOrderedJson(text).is_discarded());
  }
}

// Repeats open and close depth times around inner: nested(2, "[", "1", "]") gives [[1]]. An opener
// that holds two brackets adds two levels per repeat.
std::string nested(int depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

TEST(JsonText, NestingBeyondTheLimitIsMalformed) {
  const int limit = core::kMaxJsonDepth;
  struct Case {
    std::string name;
    std::string text;
    bool kept;
  };
  // The innermost [] counts as a level, so limit - 1 objects around it reach the limit exactly.
  // The mixed opener adds an object and an array each time, so limit / 2 repeats are still kept
  // and one more goes two levels past.
  const std::vector<Case> cases = {
      {"arrays at the limit", nested(limit, "[", "1", "]"), true},
      {"objects at the limit", nested(limit - 1, R"({"a":)", "[]", "}"), true},
      {"one array too deep", nested(limit + 1, "[", "1", "]"), false},
      {"mixed at the limit", nested(limit / 2, R"({"k":[)", "2", "]}"), true},
      {"mixed past the limit", nested(limit / 2 + 1, R"({"k":[)", "2", "]}"), false},
      {"100,000 arrays", nested(100000, "[", "", "]"), false},
      {"100,000 unclosed", std::string(100000, '['), false},
      // Brackets inside strings, escaped quotes included, are text.
      {"brackets in a string",
       R"({"t":")" + std::string(100000, '[') + R"(\")" + std::string(300, '{') + R"(","n":[1]})",
       true},
      // Closers before openers do not buy depth.
      {"stray closers first", std::string(1000, ']') + nested(limit + 1, "[", "", "]"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = core::parseJson(c.text);
    EXPECT_EQ(!doc.is_discarded(), c.kept);
    EXPECT_EQ(!core::parseOrderedJson(c.text).is_discarded(), c.kept);
    if (c.kept) {
      // Whatever the parser accepts must also be writable, up to the deepest nesting allowed.
      EXPECT_NO_THROW((void)core::dumpJson(doc));
    }
  }
  // The limit holds for texts that need mending too.
  EXPECT_TRUE(core::parseJson(nested(limit + 1, "[", "\"\xFF\"", "]")).is_discarded());
  // The same bad byte one level less deep is mended and kept, so the refusal above is due to depth
  // and not to the byte.
  EXPECT_FALSE(core::parseJson(nested(limit, "[", "\"\xFF\"", "]")).is_discarded());
}

TEST(JsonText, DumpNeverThrowsAndWritesValidText) {
  for (const auto& bad : testsupport::badTexts()) {
    SCOPED_TRACE(bad.name);
    // The bad bytes are put straight into a value without parsing, so dumpJson has to deal with
    // them itself.
    nlohmann::ordered_json body = {{"text", bad.bytes}, {"n", 1}};
    std::string written;
    ASSERT_NO_THROW(written = core::dumpJson(body));
    EXPECT_TRUE(core::isValidText(written));
    // Read with the ordered parser, because the plain one sorts keys and would put n before text.
    const auto back = core::parseOrderedJson(written);
    ASSERT_FALSE(back.is_discarded());
    EXPECT_EQ(back.begin().key(), "text");  // order kept
    EXPECT_TRUE(core::isValidText(back["text"].get<std::string>()));
  }
}

// Only a whole number in int64's range is a code: nothing that merely wraps or rounds to 1
// in a narrower type reads as success, and a missing code is told apart from a broken one.
TEST(JsonText, AnswerCodeIsAWholeNumberOrNone) {
  // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so it must come back whole.
  // 18446744073709551615 is 2^64 - 1, beyond int64, and gives no code. 1.0 is refused because it
  // is written as a floating-point number.
  struct Case {
    const char* body;
    std::optional<std::int64_t> code;
  } cases[] = {
      {R"({"code":1})", 1},
      {R"({"code":-3})", -3},
      {R"({"code":9223372036854775807})", INT64_MAX},
      {R"({"code":4294967297})", 4294967297},
      {R"({"code":18446744073709551615})", std::nullopt},
      {R"({"code":1.0})", std::nullopt},
      {R"({"code":1.5})", std::nullopt},
      {R"({"code":"1"})", std::nullopt},
      {R"({"code":true})", std::nullopt},
      {R"({"code":null})", std::nullopt},
      {R"({"msg":"x"})", std::nullopt},
      {R"([{"code":1}])", std::nullopt},
      {R"(1)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(core::answerCode(core::parseJson(c.body)), c.code) << c.body;
    EXPECT_EQ(core::answerCode(core::parseOrderedJson(c.body)), c.code) << c.body;
    // requireAnswerCode must agree with answerCode: the same number where there is one, and a
    // runtime_error where the optional is empty.
    if (c.code) {
      EXPECT_EQ(core::requireAnswerCode(core::parseJson(c.body)), *c.code) << c.body;
    } else {
      EXPECT_THROW(core::requireAnswerCode(core::parseJson(c.body)), std::runtime_error) << c.body;
    }
  }
}

}  // namespace
