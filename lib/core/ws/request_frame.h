// The client's frames on the realtime link: one JSON text frame per command,
// {"seq": <32 lower-case hex digits, a random UUID v4 without dashes>, "cmd": ..., "data": {...}}.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace core {

std::string newFrameSeq();
std::string buildRequestFrame(std::string_view cmd, const nlohmann::ordered_json& data);

}  // namespace core
