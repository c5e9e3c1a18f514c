// The coin balance as every me-tab page writes it.
#pragma once

#include <string>

namespace me {

// The shortest decimal text that reads back as the same double, in plain notation and
// always with a fraction: 0 -> "0.0", 12 -> "12.0", 7.5 -> "7.5",
// 0.1 + 0.2 -> "0.30000000000000004", 1e21 -> "1000000000000000000000.0". A value that is
// not finite gives "0.0".
std::string formatCoinAmount(double amount);

}  // namespace me
