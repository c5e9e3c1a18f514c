// The envelope of a community answer ({code, msg, data}), decoded leniently: text that is
// no JSON map counts as a refusal without a message.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace community {

inline constexpr int kCommunityAnswerOk = 1;

struct CommunityAnswer {
  int code = 0;
  std::string msg;
  nlohmann::json data;
  bool ok() const { return code == kCommunityAnswerOk; }
};

CommunityAnswer decodeCommunityAnswer(const std::string& text);

}  // namespace community
