/*
 * Converts between the profile form's texts and the values the service exchanges, without any
 * request or widget. saveValuesOf gathers the converted values and saveUserDataBody writes them
 * out as JSON. The answer checks share isSuccess, which treats malformed input as failure and does
 * not throw.
 */
#include "features/account/profile_values.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "core/text/json_text.h"
#include "features/account/answer_code.h"

namespace account {

namespace {

constexpr std::int64_t kUnknownCount = 1;
constexpr int kMale = 1;
constexpr int kFemale = 2;
constexpr int kOtherGender = 3;

bool isSuccess(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  auto code = answer.find("code");
  return code != answer.end() && code->is_number_integer() && code->get<int>() == kSuccess;
}

}  // namespace

std::int64_t editCountOf(const std::optional<nlohmann::json>& taskInfo, const char* key) {
  // Each doubtful step falls back to 1. A nicknameEditNumber of 0 in a successful answer gives 0,
  // but the text "0" gives 1.
  if (!taskInfo || !isSuccess(*taskInfo)) return kUnknownCount;
  auto data = taskInfo->find("data");
  if (data == taskInfo->end() || !data->is_object()) return kUnknownCount;
  auto count = data->find(key);
  if (count == data->end() || !count->is_number_integer()) return kUnknownCount;
  return count->get<std::int64_t>();
}

bool isSuccessAnswer(const std::string& answer) { return isSuccess(core::parseJson(answer)); }

int genderCode(const std::string& genderText) {
  if (genderText == "男") return kMale;
  if (genderText == "女") return kFemale;
  return kOtherGender;
}

std::int64_t birthdaySeconds(const std::optional<CalendarDate>& date) {
  if (!date) return 0;
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 2001-02-03 is stored as 101, 1, 3.
  local.tm_year = date->year - 1900;
  local.tm_mon = date->month - 1;
  local.tm_mday = date->day;
  // Lets mktime work out whether daylight saving applies on that date; a fixed 0 would move summer
  // dates by an hour where it does.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

std::string birthdayTextOf(const CalendarDate& date) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

SaveUserDataValues saveValuesOf(const std::string& introduction, const std::string& genderText,
                                const std::optional<CalendarDate>& birthday,
                                const std::string& region, const std::string& locationCode) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= region.size() && !region.empty()) {
    const std::size_t blank = region.find(' ', start);
    // "A B C" gives three words, and "A  B" gives "A", "" and "B", so a doubled blank shifts later
    // parts. Without a further blank the length is larger than the rest, and substr stops at the
    // end.
    words.push_back(region.substr(start, blank - start));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  // Missing parts become empty texts; words after the third are ignored.
  auto word = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
  return {
      introduction, genderCode(genderText), birthdaySeconds(birthday), word(0), word(1), word(2),
      locationCode};
}

nlohmann::ordered_json saveUserDataBody(const SaveUserDataValues& values) {
  // ordered_json keeps insertion order, where plain json would sort the keys; the order of these
  // lines is the order sent.
  nlohmann::ordered_json body;
  body["introduction"] = values.introduction;
  body["gender"] = values.gender;
  body["birthday"] = values.birthday;
  body["province"] = values.province;
  body["city"] = values.city;
  body["district"] = values.district;
  body["locationCode"] = values.locationCode;
  return body;
}

}  // namespace account
