/*
 * Tests how the service's answer about a user's profile becomes the values the form shows. An
 * answer is first checked as a whole: without code 1 and a record nested under data.data nothing
 * is returned. Inside an accepted record each field is read by itself, so a missing or odd one
 * falls back to its default and the others still count. Birthdays are the involved part, since
 * they come as text or as seconds and give both a date and a text.
 */
#include "features/account/user_data.h"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/log/log.h"

namespace {

using account::CalendarDate;
using account::decodeUserData;
using nlohmann::json;

// Wraps a record in the successful answer that decodeUserData accepts, with the record two levels
// down under data.data.
std::string answerWith(const json& record) {
  return json{{"code", 1}, {"msg", "ok"}, {"data", {{"data", record}}}}.dump();
}

// Unix seconds of local midnight on the given day.
std::int64_t localMidnight(int year, int month, int day) {
  std::tm t{};
  // tm counts years from 1900 and months from 0: 2000, 1, 1 becomes 100, 0, 1. The result depends
  // on the local time zone, as the decoded dates do.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&t));
}

TEST(UserDataTest, NothingIsFilledWithoutASuccessfulRecord) {
  // The code 2 answer has a well-formed record and is still refused, so the code decides before
  // the record is looked at.
  for (const std::string& answer :
       {std::string(""), std::string("not json"), std::string("[1,2]"),
        json{{"code", 2}, {"msg", "no"}, {"data", {{"data", {{"gender", 2}}}}}}.dump(),
        json{{"code", "1"}, {"data", {{"data", json::object()}}}}.dump(),
        json{{"code", 1}, {"data", {{"gender", 2}}}}.dump(),  // not nested one level deeper
        json{{"code", 1}}.dump()}) {
    EXPECT_FALSE(decodeUserData(answer).has_value()) << answer;
  }
}

TEST(UserDataTest, GenderTexts) {
  struct Case {
    json gender;
    const char* text;
  };
  // 2 and 3 have texts of their own; missing, unknown and non-number values fall back to 男. The
  // text "2" is not read as the number 2.
  const std::vector<Case> cases = {{nullptr, "男"}, {0, "男"}, {1, "男"},  {2, "女"},
                                   {3, "其他"},     {4, "男"}, {"2", "男"}};
  for (const auto& c : cases) {
    json record = json::object();
    // A null case leaves the key out of the record instead of sending a null.
    if (!c.gender.is_null()) record["gender"] = c.gender;
    auto values = decodeUserData(answerWith(record));
    ASSERT_TRUE(values) << c.gender;
    EXPECT_EQ(values->gender, c.text) << c.gender;
  }
}

TEST(UserDataTest, RegionJoinsNamesOnlyWhileEachLevelIsThere) {
  struct Case {
    json record;
    const char* region;
  };
  // Joining stops at the first level that is empty or not text. A province of 33 therefore gives
  // "" although the city is there.
  const std::vector<Case> cases = {
      {{{"province", ""}, {"city", "杭州市"}, {"district", "西湖区"}}, ""},
      {{{"province", "浙江省"}, {"city", "杭州市"}}, "浙江省 杭州市"},
      {{{"province", "浙江省"}, {"city", "杭州市"}, {"district", "西湖区"}},
       "浙江省 杭州市 西湖区"},
      // No city: the district is not appended either.
      {{{"province", "浙江省"}, {"city", ""}, {"district", "西湖区"}}, "浙江省"},
      {{{"province", 33}, {"city", "杭州市"}}, ""},
  };
  for (const auto& c : cases) {
    auto values = decodeUserData(answerWith(c.record));
    ASSERT_TRUE(values) << c.record;
    EXPECT_EQ(values->region, c.region) << c.record;
  }
}

TEST(UserDataTest, Birthdays) {
  struct Case {
    json birthday;
    std::optional<CalendarDate> date;
    std::string text;
    bool logsParseError;
  };
  // Text is kept as it came even when it gives no date; seconds give a padded text. Without
  // exactly three parts between dashes the date is unset and nothing is logged; three parts that
  // can't be used are logged. In 2001-13-45, month 13 is January 2002 and day 45 is 31 + 14, so
  // February 14. In 2001-0-0, month 0 is December 2000 and day 0 the day before it starts,
  // November 30.
  const std::vector<Case> cases = {
      {"2001-2-3", CalendarDate{2001, 2, 3}, "2001-2-3", false},
      {"2001/02/03", std::nullopt, "2001/02/03", false},
      {"2001-02-xx", std::nullopt, "2001-02-xx", true},
      {"2001-02-03-04", std::nullopt, "2001-02-03-04", false},
      {"", std::nullopt, "", false},
      {0, std::nullopt, "", false},
      {localMidnight(2000, 1, 1), CalendarDate{2000, 1, 1}, "2000-01-01", false},
      {localMidnight(1999, 11, 9) + 3600, CalendarDate{1999, 11, 9}, "1999-11-09", false},
      // Days and months past their end count on as a calendar does; the text stays.
      {"2001-13-45", CalendarDate{2002, 2, 14}, "2001-13-45", false},
      {"2000-2-30", CalendarDate{2000, 3, 1}, "2000-2-30", false},
      {"2001-0-0", CalendarDate{2000, 11, 30}, "2001-0-0", false},
      // Dates no calendar shows are logged and left unset.
      {"2001-1-2147483647", std::nullopt, "2001-1-2147483647", true},
      {"0-1-1", std::nullopt, "0-1-1", true},
      {"99999-1-1", std::nullopt, "99999-1-1", true},
      {"99999999999-1-1", std::nullopt, "99999999999-1-1", true},
      {std::int64_t{1} << 50, std::nullopt, "", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    auto previous = core::setAppLogSink([&](std::string_view l) { lines.emplace_back(l); });
    auto values = decodeUserData(answerWith({{"birthday", c.birthday}}));
    // Put back before the ASSERT, which may leave the test: the sink refers to `lines`, which ends
    // with this round of the loop.
    core::setAppLogSink(previous);
    ASSERT_TRUE(values) << c.birthday;
    EXPECT_EQ(values->birthday, c.date) << c.birthday;
    EXPECT_EQ(values->birthdayText, c.text) << c.birthday;
    // rfind from position 0 tests for a prefix, so what follows it in the message is free to
    // change.
    const bool logged = !lines.empty() && lines[0].rfind("生日格式解析错误: ", 0) == 0;
    EXPECT_EQ(logged, c.logsParseError) << c.birthday;
  }
}

TEST(UserDataTest, IntroductionAndLocationCodeDefaultToEmpty) {
  auto empty = decodeUserData(answerWith(json::object()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->introduction, "");
  EXPECT_EQ(empty->locationCode, "");
  // With no birthday in the record the date is unset, not some default day.
  EXPECT_FALSE(empty->birthday);

  auto filled = decodeUserData(answerWith({{"introduction", "你好"}, {"locationCode", "330106"}}));
  ASSERT_TRUE(filled);
  EXPECT_EQ(filled->introduction, "你好");
  EXPECT_EQ(filled->locationCode, "330106");
}

}  // namespace
