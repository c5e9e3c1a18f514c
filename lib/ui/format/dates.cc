#include "ui/format/dates.h"

#include <glib.h>

#include <cstdio>
#include <ctime>
#include <optional>

namespace ui {

namespace {

// The range of instants the formatters accept: ±100,000,000 days around the epoch.
constexpr std::int64_t kMaxAbsMillis = 8'640'000'000'000'000;
constexpr std::int64_t kMillisPerSecond = 1000;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kRecentHours = 12 * kHour;

struct LocalTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::optional<LocalTime> localFromMillis(std::int64_t millis) {
  if (millis > kMaxAbsMillis || millis < -kMaxAbsMillis) return std::nullopt;
  const std::time_t t = static_cast<std::time_t>(floorDiv(millis, kMillisPerSecond));
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<LocalTime> localFromSeconds(std::int64_t seconds) {
  if (seconds > kMaxAbsMillis / kMillisPerSecond || seconds < -kMaxAbsMillis / kMillisPerSecond) {
    return std::nullopt;
  }
  return localFromMillis(seconds * kMillisPerSecond);
}

std::string twoDigits(int v) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

std::string minutesText(const LocalTime& t) {
  return std::to_string(t.hour) + ":" + twoDigits(t.minute);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string timestampText(const std::optional<LocalTime>& t) {
  if (!t) return "";
  return std::to_string(t->year) + "-" + std::to_string(t->month) + "-" + std::to_string(t->day) +
         " " + twoDigits(t->hour) + ":" + twoDigits(t->minute) + ":" + twoDigits(t->second);
}

}  // namespace

std::int64_t wallClockMillis() { return g_get_real_time() / 1000; }

bool isToday(std::int64_t seconds) { return isToday(seconds, wallClockMillis()); }

bool isToday(std::int64_t seconds, std::int64_t nowMillis) {
  const auto t = localFromSeconds(seconds);
  const auto now = localFromMillis(nowMillis);
  return t && now && t->year == now->year && t->month == now->month && t->day == now->day;
}

bool isThisYear(std::int64_t seconds) { return isThisYear(seconds, wallClockMillis()); }

bool isThisYear(std::int64_t seconds, std::int64_t nowMillis) {
  const auto t = localFromSeconds(seconds);
  const auto now = localFromMillis(nowMillis);
  return t && now && t->year == now->year;
}

std::string formatRelativeTime(std::int64_t seconds) {
  return formatRelativeTime(seconds, wallClockMillis());
}

std::string formatRelativeTime(std::int64_t seconds, std::int64_t nowMillis) {
  if (!localFromSeconds(seconds) || !localFromMillis(nowMillis)) return "";
  // Whole seconds, halves rounded away from zero.
  const std::int64_t nowSeconds = nowMillis >= 0
                                      ? (nowMillis + kMillisPerSecond / 2) / kMillisPerSecond
                                      : -((-nowMillis + kMillisPerSecond / 2) / kMillisPerSecond);
  const std::int64_t diff = nowSeconds - seconds;
  if (diff <= kMinute) return "刚刚";
  if (diff <= kHour) return std::to_string(diff / kMinute) + "分钟前";
  if (diff <= kRecentHours) return std::to_string(diff / kHour) + "小时前";
  return formatAsPattern(isThisYear(seconds, nowMillis) ? "MM/DD hh:mm" : "YY/MM/DD hh:mm",
                         seconds);
}

std::string formatAsPattern(const std::string& pattern, std::int64_t seconds) {
  const auto t = localFromSeconds(seconds);
  // A year before 1 would put a "-" into the date text this form is built from.
  if (!t || t->year < 0) return "";
  char year[16];
  std::snprintf(year, sizeof year, "%04d", t->year);
  std::string out = pattern;
  replaceAll(out, "YY", year);
  replaceAll(out, "MM", twoDigits(t->month));
  replaceAll(out, "DD", twoDigits(t->day));
  replaceAll(out, "hh", twoDigits(t->hour));
  replaceAll(out, "mm", twoDigits(t->minute));
  replaceAll(out, "ss", twoDigits(t->second));
  return out;
}

std::string formatShortDate(std::int64_t seconds) {
  return formatShortDate(seconds, wallClockMillis());
}

std::string formatShortDate(std::int64_t seconds, std::int64_t nowMillis) {
  if (seconds == 0) return "";
  const auto t = localFromSeconds(seconds);
  const auto now = localFromMillis(nowMillis);
  if (!t || !now) return "";
  if (isToday(seconds, nowMillis)) return minutesText(*t);
  if (t->year == now->year) {
    return std::to_string(t->month) + "月" + std::to_string(t->day) + "日 " + minutesText(*t);
  }
  return std::to_string(t->year) + "年" + std::to_string(t->month) + "月" + std::to_string(t->day) +
         "日 ";
}

std::string formatMessageTime(std::int64_t seconds) {
  return formatMessageTime(seconds, wallClockMillis());
}

std::string formatMessageTime(std::int64_t seconds, std::int64_t nowMillis) {
  if (seconds == 0) return "";
  const auto t = localFromSeconds(seconds);
  const auto now = localFromMillis(nowMillis);
  if (!t || !now) return "";
  const std::string monthDay =
      std::to_string(t->month) + "月" + std::to_string(t->day) + "日 " + minutesText(*t);
  if (t->year == now->year && t->month == now->month && t->day == now->day) {
    return minutesText(*t);
  }
  if (t->year == now->year) return monthDay;
  return std::to_string(t->year) + "年" + monthDay;
}

std::string formatTimestampSeconds(std::int64_t seconds) {
  if (seconds == 0) return "";
  return timestampText(localFromSeconds(seconds));
}

std::string formatTimestampMillis(std::int64_t millis) {
  if (millis == 0) return "";
  return timestampText(localFromMillis(millis));
}

}  // namespace ui
