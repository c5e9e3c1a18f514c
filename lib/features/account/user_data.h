// The user-data answer (getUserData) turned into the values of the profile form.
#pragma once

#include <optional>
#include <string>

namespace account {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
  bool operator==(const CalendarDate&) const = default;
};

struct ProfileFormValues {
  std::string gender;  // "男", "女" or "其他"
  std::string region;  // province, city and district joined by one blank
  std::optional<CalendarDate> birthday;
  std::string birthdayText;
  std::string introduction;
  std::string locationCode;
};

// Nothing for text that is not JSON, a code other than 1 or a missing data.data record.
std::optional<ProfileFormValues> decodeUserData(const std::string& answer);

}  // namespace account
