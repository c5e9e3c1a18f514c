// Server-side settings fetched at start-up: the upload size limits and the CDN bases that
// object keys are joined to. Both keep their built-in defaults until a valid answer
// replaces them. Main loop only.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// Megabytes.
struct UploadSizeLimits {
  std::int64_t image = 40;
  std::int64_t imageVip = 50;
  std::int64_t file = 40;
  std::int64_t fileVip = 1024;
  std::int64_t video = 40;
  std::int64_t videoVip = 200;
  // Cloud-disk limits; the server's answer does not carry them.
  std::int64_t diskTotal = 512;
  std::int64_t diskTotalVip = 1024;
  std::int64_t diskFile = 100;
  std::int64_t diskFileVip = 1024;

  bool operator==(const UploadSizeLimits&) const = default;
};

const UploadSizeLimits& uploadSizeLimits();
void setUploadSizeLimits(const UploadSizeLimits& limits);

struct CdnBases {
  std::string file;
  std::string image;
  std::string video;
  std::string audio;
};

// The bases, starting from the settings' defaults.
const CdnBases& cdnBases();
void resetCdnBases();  // back to the settings' values (tests)

// The answer of v1/misc/setting: replaces all six upload limits, or none of them.
void applyUploadSettings(const std::string& body);
// The answer of v1/misc/configure-distribution: replaces the bases one by one, in the
// order file, image, video, audio, stopping at the first that is missing or not text.
void applyDistributionConfig(const std::string& body);

}  // namespace core
