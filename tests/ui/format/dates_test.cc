#include "ui/format/dates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

// Runs every case in one fixed zone, so that the local dates of the tables are known.
class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    if (tz) savedTz_ = tz;
    hadTz_ = tz != nullptr;
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  // Unix seconds of a local date-time in the test zone.
  static std::int64_t local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(Dates, RelativeTime) {
  const std::int64_t now = local(2024, 5, 6, 12, 0, 0);
  const std::int64_t nowMs = now * 1000;
  struct Case {
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {now, "刚刚"},
      {now - 60, "刚刚"},
      {now + 3600, "刚刚"},  // in the future
      {now - 61, "1分钟前"},
      {now - 3599, "59分钟前"},
      {now - 3600, "60分钟前"},
      {now - 3601, "1小时前"},
      {now - 43200, "12小时前"},
      {now - 43201, "05/05 23:59"},
      {local(2024, 1, 1, 0, 0, 0), "01/01 00:00"},
      {local(2023, 5, 6, 12, 0, 0), "2023/05/06 12:00"},  // a year back: four-digit year
      {local(999, 3, 4, 5, 6, 7), "0999/03/04 05:06"},
      {LLONG_MAX, ""},
      {LLONG_MIN, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::formatRelativeTime(c.seconds, nowMs), c.expected) << c.seconds - now;
  }
}

TEST_F(Dates, RelativeTimeRoundsNowToTheNearestSecond) {
  const std::int64_t t = local(2024, 5, 6, 12, 0, 0);
  EXPECT_EQ(ui::formatRelativeTime(t - 60, t * 1000 + 499), "刚刚");
  EXPECT_EQ(ui::formatRelativeTime(t - 60, t * 1000 + 500), "1分钟前");
  EXPECT_EQ(ui::formatRelativeTime(t, LLONG_MAX), "");
}

TEST_F(Dates, Pattern) {
  const std::int64_t t = local(2023, 5, 6, 9, 7, 3);
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"MM/DD hh:mm", "05/06 09:07"},
      {"YY/MM/DD hh:mm", "2023/05/06 09:07"},
      {"YY-MM-DD hh:mm:ss", "2023-05-06 09:07:03"},
      {"YYYY", "20232023"},  // each "YY" is the whole year
      {"no fields", "no fields"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::formatAsPattern(c.pattern, t), c.expected) << c.pattern;
  EXPECT_EQ(ui::formatAsPattern("YY/MM/DD", LLONG_MIN), "");
}

TEST_F(Dates, ShortDate) {
  const std::int64_t nowMs = local(2024, 5, 6, 12, 0, 0) * 1000;
  struct Case {
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, ""},
      {local(2024, 5, 6, 9, 7), "9:07"},
      {local(2024, 5, 6, 0, 0), "0:00"},
      {local(2024, 5, 5, 23, 59), "5月5日 23:59"},
      {local(2024, 1, 2, 8, 5), "1月2日 8:05"},
      {local(2023, 12, 31, 23, 59), "2023年12月31日 "},
      {local(2025, 1, 1, 8, 0), "2025年1月1日 "},
      {LLONG_MAX, ""},
      {-LLONG_MAX, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::formatShortDate(c.seconds, nowMs), c.expected);
}

TEST_F(Dates, Timestamps) {
  const std::int64_t t = local(2023, 5, 6, 9, 7, 3);
  EXPECT_EQ(ui::formatTimestampSeconds(0), "");
  EXPECT_EQ(ui::formatTimestampMillis(0), "");
  EXPECT_EQ(ui::formatTimestampSeconds(t), "2023-5-6 09:07:03");
  EXPECT_EQ(ui::formatTimestampMillis(t * 1000 + 999), "2023-5-6 09:07:03");
  // Before the epoch the millisecond value rounds down, as a clock would.
  EXPECT_EQ(ui::formatTimestampMillis(-1), "1970-1-1 07:59:59");
  EXPECT_EQ(ui::formatTimestampSeconds(LLONG_MAX), "");
  EXPECT_EQ(ui::formatTimestampMillis(LLONG_MIN), "");
}

TEST_F(Dates, TodayAndThisYear) {
  const std::int64_t nowMs = local(2024, 5, 6, 12, 0, 0) * 1000;
  EXPECT_TRUE(ui::isToday(local(2024, 5, 6, 0, 0, 0), nowMs));
  EXPECT_TRUE(ui::isToday(local(2024, 5, 6, 23, 59, 59), nowMs));
  EXPECT_FALSE(ui::isToday(local(2024, 5, 5, 23, 59, 59), nowMs));
  EXPECT_FALSE(ui::isToday(local(2023, 5, 6, 12, 0, 0), nowMs));
  EXPECT_TRUE(ui::isThisYear(local(2024, 1, 1, 0, 0, 0), nowMs));
  EXPECT_FALSE(ui::isThisYear(local(2023, 12, 31, 23, 59, 59), nowMs));
  EXPECT_FALSE(ui::isToday(LLONG_MAX, nowMs));
  EXPECT_FALSE(ui::isThisYear(LLONG_MIN, nowMs));
}

TEST_F(Dates, TodayThisYearAndEarlierWithoutLeadingZeros) {
  const std::int64_t nowMs = local(2024, 5, 6, 12, 0) * 1000;
  struct Case {
    std::int64_t seconds;
    const char* expected;
  } cases[] = {
      {0, ""},
      {local(2024, 5, 6, 9, 5), "9:05"},
      {local(2024, 5, 6, 0, 0), "0:00"},
      {local(2024, 5, 6, 23, 59), "23:59"},  // later today
      {local(2024, 5, 5, 23, 59), "5月5日 23:59"},
      {local(2024, 3, 7, 9, 5), "3月7日 9:05"},
      {local(2024, 12, 31, 10, 30), "12月31日 10:30"},
      {local(2024, 1, 1, 0, 1), "1月1日 0:01"},
      {local(2023, 12, 31, 23, 59), "2023年12月31日 23:59"},
      {local(2020, 1, 2, 3, 4), "2020年1月2日 3:04"},
      {local(2025, 6, 1, 8, 0), "2025年6月1日 8:00"},
      {-1, "1970年1月1日 7:59"},  // before the epoch, still a time
      {INT64_MAX, ""},            // out of range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ui::formatMessageTime(c.seconds, nowMs), c.expected);
  }
}

}  // namespace
