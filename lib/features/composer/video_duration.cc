/*
 * Finds a video's length in whole seconds by asking the server about the video's address.
 * fetchVideoDuration adds the command to the address, fetchAvInfo downloads and decodes the
 * answer, and durationOfAvInfo picks the number out. A failed download or an unusable answer
 * becomes an empty result, which ends as a logged 0.
 */
#include "features/composer/video_duration.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/config/media_urls.h"
#include "core/imagecache/media_http.h"
#include "core/log/log.h"
#include "core/text/json_text.h"

namespace composer {
namespace {

// The answer is a small JSON document; anything larger is not one.
constexpr std::int64_t kMaxAvInfoBytes = 1 << 20;

// Text must be a number to its last character: "12.9" gives 12.9, while "12.9s" leaves one
// character over and gives none, as does text on which stod throws.
std::optional<double> numberOf(const nlohmann::json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  try {
    std::size_t used = 0;
    double parsed = std::stod(text, &used);
    if (used != text.size()) return std::nullopt;
    return parsed;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::int64_t> durationOfAvInfo(const nlohmann::json& info) {
  if (!info.is_object()) return std::nullopt;
  auto format = info.find("format");
  if (format == info.end() || !format->is_object()) return std::nullopt;
  auto duration = format->find("duration");
  if (duration == format->end()) return std::nullopt;
  std::optional<double> seconds = numberOf(*duration);
  // Text such as "nan" or "inf" parses, so it is stopped here. The limit rounds up to 2^63 as a
  // double, so >= also stops that value, which would overflow the cast.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0 ||
      *seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int64_t>(std::trunc(*seconds));
}

core::Task<std::optional<nlohmann::json>> fetchAvInfo(std::string url) {
  try {
    core::MediaHttp http;
    auto download = http.download(std::move(url), core::refererHeaders(), kMaxAvInfoBytes,
                                  core::CancelToken::none(), {});
    std::string body = co_await std::move(download);
    nlohmann::json info = core::parseJson(body);
    if (!info.is_object()) co_return std::nullopt;
    co_return info;
  } catch (...) {
  }
  co_return std::nullopt;
}

core::Task<std::int64_t> fetchVideoDuration(std::string videoUrl) {
  std::string address = core::appendQueryKey(videoUrl, core::kAvinfoCommand);
  auto fetch = fetchAvInfo(std::move(address));
  std::optional<nlohmann::json> info = co_await std::move(fetch);
  std::optional<std::int64_t> duration = info ? durationOfAvInfo(*info) : std::nullopt;
  if (!duration) {
    core::appLog(kVideoDurationUnknown);
    co_return 0;
  }
  // A clip of 0.4 seconds also returns 0, but without the log line.
  co_return *duration;
}

}  // namespace composer
