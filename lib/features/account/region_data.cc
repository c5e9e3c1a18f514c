/*
 * Reads the province, city and district tree from a bundled JSON asset and looks up districts in
 * it. chinaRegions() loads and parses the file on first use and then hands out the same list;
 * findRegion() answers with indexes into whichever list it was given.
 */
#include "features/account/region_data.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/log/log.h"
#include "core/text/json_text.h"
#include "ui/theme/assets.h"

namespace account {

namespace {

constexpr const char* kRegionAsset = "data/regions.json";

// [code, name, children?]
bool readEntry(const nlohmann::json& item, RegionEntry& out) {
  if (!item.is_array() || item.size() < 2 || !item[0].is_string() || !item[1].is_string()) {
    return false;
  }
  out.code = item[0].get<std::string>();
  out.name = item[1].get<std::string>();
  if (item.size() > 2 && item[2].is_array()) {
    for (const auto& child : item[2]) {
      RegionEntry entry;
      // One malformed descendant fails the whole branch, and parseRegions then returns an empty
      // list and not a partial tree.
      if (!readEntry(child, entry)) return false;
      out.children.push_back(std::move(entry));
    }
  }
  return true;
}

}  // namespace

std::vector<RegionEntry> parseRegions(const std::string& text) {
  const auto tree = core::parseJson(text);
  if (!tree.is_array()) return {};
  std::vector<RegionEntry> provinces;
  for (const auto& item : tree) {
    RegionEntry entry;
    if (!readEntry(item, entry)) return {};
    provinces.push_back(std::move(entry));
  }
  return provinces;
}

const std::vector<RegionEntry>& chinaRegions() {
  // Initialised once per process. A failed read is kept as well: it is logged once, and later
  // calls return the same empty list.
  static const std::vector<RegionEntry> regions = [] {
    std::ifstream in(ui::assetPath(kRegionAsset), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto parsed = parseRegions(text.str());
    if (parsed.empty()) core::appLog("地区数据读取失败: " + ui::assetPath(kRegionAsset));
    return parsed;
  }();
  return regions;
}

// Compares district codes only, so a province or city code finds nothing. A match in the first
// province, third city, second district gives {0, 2, 1}, valid only for a list in the same order.
std::optional<RegionPath> findRegion(const std::vector<RegionEntry>& provinces,
                                     const std::string& districtCode) {
  if (districtCode.empty()) return std::nullopt;
  for (std::size_t p = 0; p < provinces.size(); ++p) {
    const auto& cities = provinces[p].children;
    for (std::size_t c = 0; c < cities.size(); ++c) {
      const auto& districts = cities[c].children;
      for (std::size_t d = 0; d < districts.size(); ++d) {
        if (districts[d].code == districtCode) return RegionPath{p, c, d};
      }
    }
  }
  return std::nullopt;
}

}  // namespace account
