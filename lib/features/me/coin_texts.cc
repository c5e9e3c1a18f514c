/*
 * Turns the service's JSON numbers into display text, and coin changes into signed text with a
 * gain flag.
 */
#include "features/me/coin_texts.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace me {

std::string jsonNumberText(const nlohmann::json& number) {
  if (number.is_number_integer()) return number.dump();
  if (!number.is_number_float()) return "";
  double value = number.get<double>();
  if (!std::isfinite(value)) return "";
  if (value == 0) value = 0.0;  // -0.0 writes as 0.0
  char buffer[64];
  // Without a format to_chars picks the shorter notation: 30.0 gives "30", completed below, and
  // 1e21 gives "1e+21", left alone.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc()) return "";
  std::string text(buffer, end);
  // A whole value still shows that it was sent with a point.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

CoinAmountLook coinAmountLook(const nlohmann::json& changeAmount) {
  const std::string text = jsonNumberText(changeAmount);
  if (text.empty()) return {"", true};
  // A non-empty text proves this is a number, so get cannot throw.
  if (changeAmount.get<double>() < 0) return {text, false};
  return {"+" + text, true};
}

}  // namespace me
