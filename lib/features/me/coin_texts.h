// How the coin and membership pages write the numbers the service sends.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace me {

// A JSON number as sent: an integer without a point (30), a real number as the shortest
// text of its value with at least one decimal (30.0, 19.9). Anything else: "".
std::string jsonNumberText(const nlohmann::json& number);

// A coin change: below 0 as sent (-20) in the default colour; 0 and above with "+" in red.
struct CoinAmountLook {
  std::string text;
  bool gain = true;
};
CoinAmountLook coinAmountLook(const nlohmann::json& changeAmount);

}  // namespace me
