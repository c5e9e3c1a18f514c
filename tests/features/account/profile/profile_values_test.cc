/*
 * Checks the conversions between the service's JSON, the texts in the profile form and the body of
 * a save request, then the lookup of regions by code. They are plain function calls with no window
 * or service behind them. Answers are read leniently: a malformed one gives a default or false
 * instead of an exception. The region tests read the packaged asset first and then feed broken
 * text to the same kind of parser.
 */
#include "features/account/profile_values.h"

#include <gtest/gtest.h>

#include <ctime>

#include "features/account/region_data.h"

namespace {

using account::CalendarDate;
using nlohmann::json;

// A count is believed when the code is 1 and the field is a number. An edit number of 0 thus gives
// 0 with code 1 but 1 with code 0, and the text "0" also gives 1.
TEST(ProfileValues, EditCountsAreOneUnlessKnown) {
  struct Case {
    std::optional<json> info;
    std::int64_t expected;
  } cases[] = {
      {std::nullopt, 1},
      {json{{"code", 1}, {"data", {{"avatarEditNumber", 0}}}}, 0},
      {json{{"code", 1}, {"data", {{"avatarEditNumber", 3}}}}, 3},
      {json{{"code", 0}, {"data", {{"avatarEditNumber", 0}}}}, 1},
      {json{{"code", 1}, {"data", nullptr}}, 1},
      {json{{"code", 1}, {"data", {{"avatarEditNumber", "0"}}}}, 1},
      {json("not an object"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(account::editCountOf(c.info, "avatarEditNumber"), c.expected)
        << (c.info ? c.info->dump() : "none");
  }
}

// The code has to be the number 1; the text "1" fails. Text that isn't JSON, or isn't an object,
// counts as failure without throwing.
TEST(ProfileValues, OnlyACodeOneAnswerIsSuccess) {
  EXPECT_TRUE(account::isSuccessAnswer(R"({"code":1,"msg":"ok","data":null})"));
  EXPECT_TRUE(account::isSuccessAnswer(R"({"code":1})"));
  EXPECT_FALSE(account::isSuccessAnswer(""));
  EXPECT_FALSE(account::isSuccessAnswer("<html>bad gateway</html>"));
  EXPECT_FALSE(account::isSuccessAnswer(R"({"code":-1,"msg":"no"})"));
  EXPECT_FALSE(account::isSuccessAnswer(R"({"code":"1"})"));
  EXPECT_FALSE(account::isSuccessAnswer("[1]"));
}

TEST(ProfileValues, SaveBodyFromTheFormTexts) {
  // Nothing loaded: gender 3 although the selector shows 男, no date, empty region.
  auto empty = account::saveValuesOf("简介", "", std::nullopt, "", "");
  // Compares the dumped text, so the order of the keys is checked as well as their values.
  EXPECT_EQ(account::saveUserDataBody(empty).dump(),
            R"({"introduction":"简介","gender":3,"birthday":0,"province":"","city":"",)"
            R"("district":"","locationCode":""})");

  auto full =
      account::saveValuesOf("hi", "女", CalendarDate{2000, 1, 1}, "浙江省 杭州市 西湖区", "330106");
  // tm counts years from 1900 and months from 0, so 100 with month 0 is January 2000. With -1
  // mktime works out daylight saving itself, and the expected seconds follow the machine's time
  // zone.
  std::tm midnight{};
  midnight.tm_year = 100;
  midnight.tm_mday = 1;
  midnight.tm_isdst = -1;
  EXPECT_EQ(full, (account::SaveUserDataValues{"hi", 2, std::mktime(&midnight), "浙江省", "杭州市",
                                               "西湖区", "330106"}));

  // One name in the region text fills the province and leaves the lower two levels empty.
  auto provinceOnly = account::saveValuesOf("x", "男", std::nullopt, "北京市", "");
  EXPECT_EQ(provinceOnly.gender, 1);
  EXPECT_EQ(provinceOnly.province, "北京市");
  EXPECT_EQ(provinceOnly.city, "");
  EXPECT_EQ(provinceOnly.district, "");

  EXPECT_EQ(account::saveValuesOf("x", "其他", std::nullopt, "", "").gender, 3);
  // Dates before 1970 give negative seconds; they are not cut off at 0, the value that stands for
  // no date.
  EXPECT_LT(account::birthdaySeconds(CalendarDate{1900, 1, 1}), 0);
  EXPECT_EQ(account::birthdayTextOf(CalendarDate{1999, 3, 7}), "1999-03-07");
}

TEST(RegionData, TheGeneratedAssetHoldsThePackagesDivisions) {
  const auto& regions = account::chinaRegions();
  // An ASSERT, because front() below must not run on an empty list.
  ASSERT_GE(regions.size(), 31u) << "data/regions.json missing from the assets";
  EXPECT_EQ(regions.front().code, "11");
  EXPECT_EQ(regions.front().name, "北京市");
  // The result holds positions, not regions: the city's index counts within its province's
  // children and the district's within that city's.
  auto xihu = account::findRegion(regions, "330106");
  ASSERT_TRUE(xihu);
  const auto& province = regions[xihu->province];
  const auto& city = province.children[xihu->city];
  EXPECT_EQ(province.name, "浙江省");
  EXPECT_EQ(city.name, "杭州市");
  EXPECT_EQ(city.children[xihu->district].name, "西湖区");
  EXPECT_FALSE(account::findRegion(regions, "999999"));
  EXPECT_FALSE(account::findRegion(regions, ""));
}

// Empty text, an object in place of the list, and an entry without its name and children each give
// an empty list.
TEST(RegionData, BrokenAssetTextGivesNoRegions) {
  EXPECT_TRUE(account::parseRegions("").empty());
  EXPECT_TRUE(account::parseRegions(R"({"11":"北京市"})").empty());
  EXPECT_TRUE(account::parseRegions(R"([["11"]])").empty());
  // An entry is code, name, children, nested three deep; a district has just the first two.
  auto one =
      account::parseRegions(R"([["11","北京市",[["1101","市辖区",[["110101","东城区"]]]]]])");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].children[0].children[0].code, "110101");
}

}  // namespace
