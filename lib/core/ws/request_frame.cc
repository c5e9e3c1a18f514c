#include "core/ws/request_frame.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/text/json_text.h"

namespace core {

std::string newFrameSeq() {
  gchar* uuid = g_uuid_string_random();
  std::string seq(uuid);
  g_free(uuid);
  seq.erase(std::remove(seq.begin(), seq.end(), '-'), seq.end());
  return seq;
}

std::string buildRequestFrame(std::string_view cmd, const nlohmann::ordered_json& data) {
  nlohmann::ordered_json frame = nlohmann::ordered_json::object();
  frame["seq"] = newFrameSeq();
  frame["cmd"] = cmd;
  frame["data"] = data.is_null() ? nlohmann::ordered_json::object() : data;
  return dumpJson(frame);
}

}  // namespace core
