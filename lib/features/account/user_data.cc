#include "features/account/user_data.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/account/answer_code.h"

namespace account {

namespace {

using nlohmann::json;

std::string textAt(const json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string genderText(const json& record) {
  auto it = record.find("gender");
  if (it == record.end() || !it->is_number_integer()) return "男";
  switch (it->get<std::int64_t>()) {
    case 2:
      return "女";
    case 3:
      return "其他";
    default:
      return "男";
  }
}

std::string regionText(const json& record) {
  std::string region = textAt(record, "province");
  if (region.empty()) return region;
  const std::string city = textAt(record, "city");
  if (city.empty()) return region;
  region += " " + city;
  const std::string district = textAt(record, "district");
  if (!district.empty()) region += " " + district;
  return region;
}

// Years a birthday date may have; outside them the date stays unset.
constexpr int kFirstDateYear = 1;
constexpr int kLastDateYear = 9999;
// Far enough for any day count within those years, small enough that no sum overflows.
constexpr long long kMaxDayOffset = 366LL * (kLastDateYear + 1);

long long floorDiv(long long value, long long divisor) {
  const long long quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// A text such as 2001-13-45 names a day past its month: it counts on from the month's start
// as a calendar does (2002-02-14), so that the date picker only ever receives a real date.
std::optional<CalendarDate> calendarDateOf(int year, int month, int day) {
  using namespace std::chrono;
  const long long months = static_cast<long long>(year) * 12 + (month - 1);
  const long long y = floorDiv(months, 12);
  const auto m = static_cast<unsigned>(months - y * 12 + 1);
  if (y < kFirstDateYear || y > kLastDateYear || day < -kMaxDayOffset || day > kMaxDayOffset) {
    return std::nullopt;
  }
  const sys_days first = year_month_day{std::chrono::year(static_cast<int>(y)),
                                        std::chrono::month(m), std::chrono::day(1)};
  const year_month_day at{first + days(static_cast<long long>(day) - 1)};
  const int atYear = static_cast<int>(at.year());
  if (!at.ok() || atYear < kFirstDateYear || atYear > kLastDateYear) return std::nullopt;
  return CalendarDate{atYear, static_cast<int>(static_cast<unsigned>(at.month())),
                      static_cast<int>(static_cast<unsigned>(at.day()))};
}

// The whole text as an integer, or std::invalid_argument naming it.
int parseWholeInt(const std::string& part) {
  std::size_t used = 0;
  int value = std::stoi(part, &used);
  if (used != part.size()) throw std::invalid_argument("not a number: " + part);
  return value;
}

void decodeBirthday(const json& record, ProfileFormValues& out) {
  auto it = record.find("birthday");
  if (it == record.end()) return;
  if (it->is_number_integer()) {
    const std::int64_t seconds = it->get<std::int64_t>();
    if (seconds == 0) return;
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&at, &local)) return;
    out.birthday = calendarDateOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!out.birthday) return;
    char text[32];
    std::snprintf(text, sizeof(text), "%d-%02d-%02d", out.birthday->year, out.birthday->month,
                  out.birthday->day);
    out.birthdayText = text;
    return;
  }
  if (!it->is_string() || it->get<std::string>().empty()) return;
  out.birthdayText = it->get<std::string>();
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dash = out.birthdayText.find('-', start);
    parts.push_back(out.birthdayText.substr(start, dash - start));
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  if (parts.size() != 3) return;
  try {
    const int year = parseWholeInt(parts[0]);
    const int month = parseWholeInt(parts[1]);
    const int day = parseWholeInt(parts[2]);
    out.birthday = calendarDateOf(year, month, day);
    if (!out.birthday) throw std::out_of_range("date out of range: " + out.birthdayText);
  } catch (const std::exception& e) {
    core::appLog(std::string("生日格式解析错误: ") + e.what());
  }
}

}  // namespace

std::optional<ProfileFormValues> decodeUserData(const std::string& answer) {
  const json decoded = core::parseJson(answer);
  if (decoded.is_discarded() || !decoded.is_object()) return std::nullopt;
  auto code = decoded.find("code");
  if (code == decoded.end() || !code->is_number_integer() || code->get<int>() != kSuccess) {
    return std::nullopt;
  }
  auto outer = decoded.find("data");
  if (outer == decoded.end() || !outer->is_object()) return std::nullopt;
  auto record = outer->find("data");
  if (record == outer->end() || !record->is_object()) return std::nullopt;

  ProfileFormValues out;
  out.gender = genderText(*record);
  out.region = regionText(*record);
  decodeBirthday(*record, out);
  out.introduction = textAt(*record, "introduction");
  out.locationCode = textAt(*record, "locationCode");
  return out;
}

}  // namespace account
