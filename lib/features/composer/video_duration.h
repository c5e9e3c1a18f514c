// A video's duration from the object store's media information (the `avinfo` command on
// its address). Main loop only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/async/task.h"

namespace composer {

inline constexpr char kVideoDurationUnknown[] = "无法获取视频时长";

// GET of `url` with refererHeaders(): the answer decoded as a JSON object, or none for an
// error status, a transport error or a body that is not an object.
core::Task<std::optional<nlohmann::json>> fetchAvInfo(std::string url);

// Whole seconds of format.duration (12.9 gives 12; a number or a decimal text), from the
// avinfo answer of `videoUrl`; 0 with the log line kVideoDurationUnknown when unknown.
core::Task<std::int64_t> fetchVideoDuration(std::string videoUrl);

// The rule on a decoded answer; none when it has no usable duration.
std::optional<std::int64_t> durationOfAvInfo(const nlohmann::json& info);

}  // namespace composer
