/*
 * Writes a coin balance as plain decimal text with a fraction.
 */
#include "features/me/coin_amount.h"

#include <charconv>
#include <cmath>

namespace me {

std::string formatCoinAmount(double amount) {
  if (!std::isfinite(amount)) return "0.0";
  if (amount == 0) amount = 0.0;  // -0.0 reads as 0.0
  // Plain notation of 1e308 takes 309 digits.
  char buffer[400];
  // Without a precision to_chars gives the shortest exact digits and ignores the locale, so the
  // search for '.' below is reliable.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  if (error != std::errc()) return "0.0";
  std::string text(buffer, end);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

}  // namespace me
