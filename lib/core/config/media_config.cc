#include "core/config/media_config.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/config/settings.h"
#include "core/text/json_text.h"

namespace core {

namespace {

UploadSizeLimits gLimits;
std::optional<CdnBases> gBases;

const nlohmann::json* successData(const nlohmann::json& doc) {
  if (!doc.is_object()) return nullptr;
  auto code = doc.find("code");
  if (code == doc.end() || !code->is_number_integer() || code->get<std::int64_t>() != 1) {
    return nullptr;
  }
  auto data = doc.find("data");
  return (data != doc.end() && data->is_object()) ? &*data : nullptr;
}

}  // namespace

const UploadSizeLimits& uploadSizeLimits() { return gLimits; }
void setUploadSizeLimits(const UploadSizeLimits& limits) { gLimits = limits; }

const CdnBases& cdnBases() {
  if (!gBases) resetCdnBases();
  return *gBases;
}

void resetCdnBases() {
  const Settings& s = settings();
  gBases = CdnBases{s.fileCdnBase, s.imageCdnBase, s.videoCdnBase, s.audioCdnBase};
}

void applyUploadSettings(const std::string& body) {
  auto doc = core::parseJson(body);
  const nlohmann::json* data = successData(doc);
  if (!data) return;
  UploadSizeLimits next;  // from the defaults, not from the previous answer
  const std::pair<const char*, std::int64_t UploadSizeLimits::*> fields[] = {
      {"imageSizeLimitNormal", &UploadSizeLimits::image},
      {"imageSizeLimitVip", &UploadSizeLimits::imageVip},
      {"fileSizeLimitNormal", &UploadSizeLimits::file},
      {"fileeSizeLimitVip", &UploadSizeLimits::fileVip},  // the server spells it so
      {"videoSizeLimitNormal", &UploadSizeLimits::video},
      {"videoSizeLimitVip", &UploadSizeLimits::videoVip},
  };
  for (const auto& [key, field] : fields) {
    auto it = data->find(key);
    if (it == data->end() || !it->is_number_integer()) return;
    next.*field = it->get<std::int64_t>();
  }
  gLimits = next;
}

void applyDistributionConfig(const std::string& body) {
  auto doc = core::parseJson(body);
  const nlohmann::json* data = successData(doc);
  if (!data) return;
  cdnBases();  // make sure the defaults are in place first
  const std::pair<const char*, std::string CdnBases::*> fields[] = {
      {"fileUrl", &CdnBases::file},
      {"imageUrl", &CdnBases::image},
      {"videoUrl", &CdnBases::video},
      {"audioUrl", &CdnBases::audio},
  };
  for (const auto& [key, field] : fields) {
    auto it = data->find(key);
    if (it == data->end() || !it->is_string()) return;
    (*gBases).*field = it->get<std::string>();
  }
}

}  // namespace core
