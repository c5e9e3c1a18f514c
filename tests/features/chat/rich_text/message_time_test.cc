/*
 * Checks the text ui::formatMessageTime makes of a message time in seconds, given a current time
 * in milliseconds. The fixture pins the process time zone before the test and puts the old one
 * back afterwards, so that the table can state times as local dates.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "ui/format/dates.h"

namespace {

// One fixed zone, so that the local dates of the table are known.
class MessageTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // Copied at once, as the setenv below may invalidate the string getenv returned.
    if (tz) savedTz_ = tz;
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

  static std::int64_t local(int y, int mo, int d, int h, int mi) {
    std::tm tm{};
    // tm counts years from 1900 and months from 0, so May 2024 is stored as 124 and 4.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    // A negative flag leaves it to mktime to find out whether daylight saving applies.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
  }

 private:
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_F(MessageTime, TodayThisYearAndEarlierWithoutLeadingZeros) {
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
