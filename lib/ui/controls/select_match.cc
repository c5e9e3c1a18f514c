#include "ui/controls/select_match.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ui {

namespace {

constexpr int kEqualScore = 100;
constexpr int kPrefixScore = 80;
constexpr int kContainsScore = 60;
constexpr double kScatteredScore = 50;

std::string lower(const std::string& text) {
  std::unique_ptr<gchar, decltype(&g_free)> out(
      g_utf8_strdown(text.c_str(), static_cast<gssize>(text.size())), g_free);
  return out ? std::string(out.get()) : text;
}

std::u16string utf16(const std::string& text) {
  glong n = 0;
  std::unique_ptr<gunichar2, decltype(&g_free)> units(
      g_utf8_to_utf16(text.c_str(), static_cast<glong>(text.size()), nullptr, &n, nullptr), g_free);
  if (!units) return {};
  return std::u16string(reinterpret_cast<const char16_t*>(units.get()), static_cast<size_t>(n));
}

}  // namespace

std::string itemLabel(const SelectItem& item, const std::string& labelKey) {
  if (item.is_string()) return item.get<std::string>();
  if (item.is_object()) {
    auto it = item.find(labelKey);
    if (it != item.end() && it->is_string()) return it->get<std::string>();
  }
  return "";
}

std::string itemTag(const SelectItem& item) {
  if (!item.is_object()) return "";
  auto it = item.find("tag");
  return it != item.end() && it->is_string() ? it->get<std::string>() : "";
}

int matchScore(const std::string& rawLabel, const std::string& rawQuery) {
  const std::string label = lower(rawLabel);
  const std::string query = lower(rawQuery);
  if (label == query) return kEqualScore;
  if (label.rfind(query, 0) == 0) return kPrefixScore;
  if (label.find(query) != std::string::npos) return kContainsScore;
  const std::u16string q = utf16(query);
  const std::u16string l = utf16(label);
  if (q.empty()) return 0;
  int count = 0;
  for (char16_t unit : q) {
    if (l.find(unit) != std::u16string::npos) ++count;
  }
  return static_cast<int>(std::lround(count * kScatteredScore / static_cast<double>(q.size())));
}

std::vector<SelectItem> filterItems(const std::vector<SelectItem>& items, const std::string& query,
                                    const std::string& labelKey) {
  if (query.empty()) return items;
  std::vector<std::pair<int, std::size_t>> ranked;
  ranked.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    ranked.emplace_back(matchScore(itemLabel(items[i], labelKey), query), i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SelectItem> out;
  out.reserve(items.size());
  for (const auto& [score, index] : ranked) out.push_back(items[index]);
  return out;
}

}  // namespace ui
