// The rules that need no widget: reading answers and records, counting characters, the
// create checks, and the addresses shown to a bot's creator.
#include <gtest/gtest.h>

#include "core/config/settings.h"
#include "features/bots/bot_record.h"
#include "features/bots/text_limit.h"
#include "features/bots/views/create_bot_dialog.h"

namespace {

// The answers are literal strings, so no service is needed. A false result means the answer was
// refused or could not be read; an accepted answer without a list gives a true result of size 0.
// Callers can tell the two apart only while both stay distinct.
TEST(BotRecords, AnswersAndValues) {
  // Only code 1 gives bots; a missing list is no bots.
  EXPECT_FALSE(bots::myBotsOf(""));
  EXPECT_FALSE(bots::myBotsOf("<html>"));
  EXPECT_FALSE(bots::myBotsOf(R"({"code":-1,"data":{"list":{"bots":[{}]}}})"));
  EXPECT_FALSE(bots::myBotsOf(R"({"code":"1"})"));
  EXPECT_EQ(bots::myBotsOf(R"({"code":1,"data":{}})")->size(), 0u);
  // Entries that are not objects are dropped one by one: of the three here, the 3 goes and two
  // bots remain.
  EXPECT_EQ(bots::myBotsOf(R"({"code":1,"data":{"list":{"bots":[{"botId":"a"},3,{"botId":"b"}]}}})")
                ->size(),
            2u);
  EXPECT_EQ(bots::answerMessage(R"({"code":-1,"msg":"不行"})", "失败"), "不行");
  // An empty msg counts as none, so the caller's own text is used, as for an unreadable answer.
  EXPECT_EQ(bots::answerMessage(R"({"code":-1,"msg":""})", "失败"), "失败");
  EXPECT_EQ(bots::answerMessage("", "失败"), "失败");

  // The JSON library keeps 1.0 as a floating number, not as the integer 1. "big" has twenty digits
  // and does not fit in 64 bits.
  const nlohmann::json r = {{"n", 1}, {"s", "1"}, {"neg", "-3"}, {"f", 1.0}, {"b", true},
                            {"sp", "1 "}, {"e", ""}, {"big", "99999999999999999999"}};
  EXPECT_EQ(bots::recordInt(r, "n"), 1);
  EXPECT_EQ(bots::recordInt(r, "s"), 1);
  EXPECT_EQ(bots::recordInt(r, "neg"), -3);
  // Text is read as a number only when all of it is one: "1 " with its trailing space gives 0, and
  // an overflow gives 0 too, not the largest value.
  for (const char* k : {"f", "b", "sp", "e", "big", "absent"}) EXPECT_EQ(bots::recordInt(r, k), 0) << k;
  EXPECT_EQ(bots::recordText(r, "n"), "1");
  EXPECT_EQ(bots::recordText(r, "absent"), "");

  // Only the JSON integer 1 switches on.
  std::map<std::string, nlohmann::json> statuses = {{"a", 1}, {"b", "1"}, {"c", 1.0}, {"d", 0}};
  EXPECT_TRUE(bots::eventSwitchOn(statuses, "a"));
  for (const char* k : {"b", "c", "d", "e"}) EXPECT_FALSE(bots::eventSwitchOn(statuses, k)) << k;
  EXPECT_FALSE(bots::eventStatusesOf(R"({"code":0})"));
  // A list entry of the wrong kind is skipped; the answer itself still counts as read.
  EXPECT_TRUE(bots::eventStatusesOf(R"({"code":1,"data":{"list":[1]}})")->empty());
  EXPECT_EQ(bots::botEventTypes().size(), 7u);
}

TEST(BotRecords, CharactersAndTheCreateChecks) {
  EXPECT_EQ(bots::characterCount(""), 0u);
  EXPECT_EQ(bots::characterCount("e\u0301"), 1u) << "a letter with its accent is one";
  // Two characters from many code points: a thumb with its skin tone, and three people joined into
  // one family.
  EXPECT_EQ(bots::characterCount("👍🏽👨‍👩‍👧"), 2u);
  EXPECT_EQ(bots::firstCharacters("一二三四", 2), "一二");
  EXPECT_EQ(bots::firstCharacters("👍🏽x", 1), "👍🏽");
  EXPECT_EQ(bots::firstCharacters("ab", 5), "ab");

  struct Case {
    std::string avatar, name, intro;
    const char* expected;  // null: passes
  };
  const std::string twentyCjk = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸";
  // The first failing check decides, in the order avatar, name, introduction. Twenty CJK
  // characters pass and twenty-one fail. Ten emoji and one letter are eleven characters, yet they
  // fail: in UTF-16 units they make 10 * 2 + 1 = 21. Blanks count as a name.
  const std::vector<Case> cases = {
      {"", "", "", bots::kPickAvatarFirst},
      {"", "名", "介", bots::kPickAvatarFirst},
      {"/a.png", "", "", bots::kNameMissing},
      {"/a.png", "名", "", bots::kIntroductionMissing},
      {"/a.png", twentyCjk, "介", nullptr},
      {"/a.png", twentyCjk + "子", "介", bots::kNameTooLong},
      {"/a.png", "😀😀😀😀😀😀😀😀😀😀a", "介", bots::kNameTooLong},
      {"/a.png", "  ", "介", nullptr},
  };
  for (const Case& c : cases) {
    const char* got = bots::createBotCheck(c.avatar, c.name, c.intro);
    // EXPECT_STREQ takes two null pointers as equal, so a null expected value checks that the
    // input passes.
    EXPECT_STREQ(got, c.expected) << c.name;
  }
}

TEST(BotRecords, AddressesAndMasks) {
  core::Settings s = core::settings();
  s.subscriptionHost = "sub.example.test";
  core::setSettings(s);
  EXPECT_EQ(bots::websocketAddress("T0K"), "wss://sub.example.test/subscribe?token=T0K");
  const std::string masked = bots::maskedAddress(bots::websocketAddress("T0K"), "T0K");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(masked.rfind("wss://sub.example.test/subscribe?token=", 0), 0u);
  EXPECT_EQ(masked.find("T0K"), std::string::npos);
  EXPECT_EQ(bots::maskedSecret("abc"), bots::maskedSecret("abcdefghijklmnop")) << "no length";
  EXPECT_EQ(bots::maskedSecret(""), "");

  // A missing member, text that holds an object and a null all give an empty array.
  EXPECT_EQ(bots::settingFieldsOf({}), nlohmann::ordered_json::array());
  EXPECT_EQ(bots::settingFieldsOf({{"settingJson", "[1,2]"}}),
            nlohmann::ordered_json::parse("[1,2]"));
  EXPECT_EQ(bots::settingFieldsOf({{"settingJson", "{}"}}), nlohmann::ordered_json::array());
  EXPECT_EQ(bots::settingFieldsOf({{"settingJson", nullptr}}), nlohmann::ordered_json::array());
  // The members keep the order they were written in.
  EXPECT_EQ(bots::settingFieldsOf({{"settingJson", R"([{"type":"input","id":"a"}])"}}).dump(),
            R"([{"type":"input","id":"a"}])");
}

}  // namespace
