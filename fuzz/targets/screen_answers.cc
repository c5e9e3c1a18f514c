// Answers the screens read on their own: the profile's user data and task counts, the
// region list, the pinned chats, the object store's upload tokens, region queries and error
// answers. Any bytes give either nothing or values the screens can show: a birthday the date picker
// can select, region paths inside their lists, an upload host with a scheme, a token with its
// access key and bucket.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/text/json_text.h"
#include "features/account/profile_values.h"
#include "features/account/region_data.h"
#include "features/account/user_data.h"
#include "features/conversations/sticky_item.h"
#include "features/files/object_store_answers.h"
#include "features/files/object_store_error.h"
#include "features/files/object_store_token.h"
#include "support/fuzz_support.h"

namespace {

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

void checkUserData(const std::string& text) {
  const auto values = account::decodeUserData(text);
  if (!values) return;
  fuzz::check(values->gender == "男" || values->gender == "女" || values->gender == "其他",
              "a gender the selector does not have");
  if (const auto& date = values->birthday) {
    fuzz::check(date->year >= 1 && date->year <= 9999, "a birthday year no calendar shows");
    fuzz::check(date->month >= 1 && date->month <= 12, "a birthday month outside the year");
    fuzz::check(date->day >= 1 && date->day <= daysIn(date->year, date->month),
                "a birthday day outside its month");
    (void)account::birthdaySeconds(date);
  }
  (void)account::saveUserDataBody(account::saveValuesOf(values->introduction, values->gender,
                                                        values->birthday, values->region,
                                                        values->locationCode));
}

void checkRegions(const std::string& text) {
  const auto provinces = account::parseRegions(text);
  // Every district code found again leads to a district with that code.
  for (const auto& province : provinces) {
    for (const auto& city : province.children) {
      for (const auto& district : city.children) {
        const auto path = account::findRegion(provinces, district.code);
        if (district.code.empty()) {
          fuzz::check(!path, "an empty code found a district");
          continue;
        }
        fuzz::check(path.has_value(), "a listed district was not found");
        fuzz::check(path->province < provinces.size(), "province index outside the list");
        const auto& cities = provinces[path->province].children;
        fuzz::check(path->city < cities.size(), "city index outside the list");
        const auto& districts = cities[path->city].children;
        fuzz::check(path->district < districts.size(), "district index outside the list");
        fuzz::check(districts[path->district].code == district.code, "found another district");
      }
    }
  }
}

void checkTaskInfo(const std::string& text) {
  const auto doc = core::parseJson(text);
  const std::optional<nlohmann::json> taskInfo =
      doc.is_discarded() ? std::nullopt : std::optional<nlohmann::json>(doc);
  (void)account::editCountOf(taskInfo, "avatarEditNumber");
  (void)account::isSuccessAnswer(text);
}

void checkUploadToken(const std::string& text) {
  try {
    const auto info = files::parseUploadToken(text);
    fuzz::check(!info.accessKey.empty(), "a token without its access key");
    fuzz::check(info.accessKey.find(':') == std::string::npos, "an access key holding a colon");
    fuzz::check(!info.bucket.empty(), "a token without its bucket");
  } catch (const files::ObjectStoreError&) {
    // Refused as not of the store's form: what the uploader reports.
  }
  if (const auto decoded = files::base64UrlDecode(text)) {
    const auto again = files::base64UrlDecode(files::base64UrlEncode(*decoded));
    fuzz::check(again && *again == *decoded, "Base64 does not round-trip");
  }
}

void checkStoreAnswers(const std::string& text) {
  if (const auto region = files::readRegionAnswer(text)) {
    fuzz::check(region->host.find("://") != std::string::npos, "an upload host without a scheme");
    fuzz::check(!region->ttlSeconds || *region->ttlSeconds > 0,
                "a time-to-live that is not positive");
  }
  (void)files::storeErrorText(text);
}

void checkStickyList(const std::string& text) {
  bool codeOk = false;
  const auto pins = conversations::parseStickyList(text, codeOk);
  fuzz::check(!pins || codeOk, "pins read from a refused answer");
  if (!pins) return;
  for (const auto& pin : *pins) {
    fuzz::check(!pin.chatType || proto::ChatType_IsValid(*pin.chatType),
                "a pin of a chat type outside the enumeration");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  checkUserData(text);
  checkRegions(text);
  checkTaskInfo(text);
  checkUploadToken(text);
  checkStoreAnswers(text);
  checkStickyList(text);
  return 0;
}
