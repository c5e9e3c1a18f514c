// The envelope of a community answer: code, msg and data. A broken answer counts as a
// refusal without a message (code 0, empty msg).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace community {

struct CommunityAnswer {
  int code = 0;
  std::string msg;
  nlohmann::json data;
};

CommunityAnswer readCommunityAnswer(const std::string& text);

}  // namespace community
