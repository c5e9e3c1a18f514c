// Display forms of Unix times, in the machine's local time zone.
//
// The service sends times in seconds; formatTimestampMillis takes milliseconds. None of
// these fails: a time outside the representable range (about ±275,000 years) gives ""
// (false for the tests). The forms that compare with "now" read the wall clock; the
// overloads taking `nowMillis` compare with that instant instead.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// The wall clock in Unix milliseconds.
std::int64_t wallClockMillis();

bool isToday(std::int64_t seconds);
bool isToday(std::int64_t seconds, std::int64_t nowMillis);
bool isThisYear(std::int64_t seconds);
bool isThisYear(std::int64_t seconds, std::int64_t nowMillis);

// "刚刚" up to a minute ago (and for future times), "N分钟前" up to an hour, "N小时前" up to
// twelve hours, then "MM/DD hh:mm" within the current year and "YY/MM/DD hh:mm" before it.
std::string formatRelativeTime(std::int64_t seconds);
std::string formatRelativeTime(std::int64_t seconds, std::int64_t nowMillis);

// The pattern with every "YY" replaced by the four-digit year, then "MM" month, "DD" day,
// "hh" hour (24-hour), "mm" minute and "ss" second, each two digits.
std::string formatAsPattern(const std::string& pattern, std::int64_t seconds);

// "" for 0; "9:07" today; "5月6日 9:07" in the current year; "2023年5月6日 " before.
std::string formatShortDate(std::int64_t seconds);
std::string formatShortDate(std::int64_t seconds, std::int64_t nowMillis);

// The time of a message: "" for 0; "9:05" today; "3月7日 9:05" in the current year;
// "2023年12月31日 23:59" before. Minutes have two digits, hour, day and month none extra.
std::string formatMessageTime(std::int64_t seconds);
std::string formatMessageTime(std::int64_t seconds, std::int64_t nowMillis);

// "2023-5-6 09:07:03"; "" for 0.
std::string formatTimestampSeconds(std::int64_t seconds);
std::string formatTimestampMillis(std::int64_t millis);

}  // namespace ui
