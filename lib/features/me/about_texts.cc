/*
 * Builds the about page's texts; the filing rows are read from the settings afresh on each call.
 */
#include "features/me/about_texts.h"

#include "core/config/settings.h"

namespace me {

std::string aboutVersionLine(const std::string& version) { return "版本 V" + version + " "; }

ModelFilingRow modelFilingRowOf(const std::string& setting) {
  // "a|b|c" gives title "a" and value "b|c"; a trailing "|" leaves the value empty.
  const std::size_t bar = setting.find('|');
  if (bar == std::string::npos) return {setting, ""};
  return {setting.substr(0, bar), setting.substr(bar + 1)};
}

std::vector<ModelFilingRow> modelFilingRows() {
  const core::Settings& s = core::settings();
  return {{"模型名称", "备案号"},
          modelFilingRowOf(s.modelFiling1),
          modelFilingRowOf(s.modelFiling2),
          modelFilingRowOf(s.modelFiling3),
          modelFilingRowOf(s.modelFiling4)};
}

}  // namespace me
