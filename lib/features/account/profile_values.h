// The rules of the avatar, nickname and profile forms that need no widget: the length
// checks, the edit counts of the task information, and the saveUserData body.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "features/account/user_data.h"

namespace account {

// Nicknames and introductions are limited in UTF-16 code units, as the service counts.
inline constexpr std::size_t kNicknameMaxLength = 20;
inline constexpr std::size_t kIntroductionMaxLength = 100;
// Picked images above this many bytes are refused; exactly this many are accepted.
inline constexpr std::int64_t kAvatarMaxBytes = 10 * 1024 * 1024;

// Count them with core::utf16Length (core/text/plain_text.h).

// data.<key> of a task-information answer with code 1 (avatarEditNumber,
// nicknameEditNumber); 1 for no answer, another code or a missing count, so that only a
// known first change earns the reward notice.
std::int64_t editCountOf(const std::optional<nlohmann::json>& taskInfo, const char* key);

// JSON with code 1 (with or without data): a getUserData answer that lets the form be
// saved, or a successful save. "" (no answer), other text and other codes are not.
bool isSuccessAnswer(const std::string& answer);

// 1 "男", 2 "女", 3 anything else.
int genderCode(const std::string& genderText);
// Local midnight of the date in whole seconds since the epoch (negative before 1970);
// 0 without a date.
std::int64_t birthdaySeconds(const std::optional<CalendarDate>& date);
// "2001-02-03".
std::string birthdayTextOf(const CalendarDate& date);

struct SaveUserDataValues {
  std::string introduction;
  int gender = 3;
  std::int64_t birthday = 0;
  std::string province;
  std::string city;
  std::string district;
  std::string locationCode;
  bool operator==(const SaveUserDataValues&) const = default;
};

// The form's texts as the request's values: the region split at single blanks.
SaveUserDataValues saveValuesOf(const std::string& introduction, const std::string& genderText,
                                const std::optional<CalendarDate>& birthday,
                                const std::string& region, const std::string& locationCode);

// The request body, members in the service's order.
nlohmann::ordered_json saveUserDataBody(const SaveUserDataValues& values);

}  // namespace account
