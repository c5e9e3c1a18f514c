// The coin history: the page loader of the coin change list, and the exchange orders.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace me {

// A page the service refused (code not 1); its msg has been shown.
class CoinRecordsRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The loader of CoinChangeList: always asks for 20 rows (`pageSize` is ignored). On code 1
// the rows are data.goldCoinRecord (none when missing or null). A refused page toasts its
// msg and throws CoinRecordsRefused, so the list keeps its rows and offers the retry rather
// than looking empty or ended; a failure without an answer is thrown on as it came.
core::Task<std::vector<nlohmann::json>> loadCoinRecords(int page, int pageSize);

inline constexpr int kCoinOrdersShown = 50;

struct CoinOrders {
  std::vector<nlohmann::json> orders;
  int total = 0;  // what the service counts
};

// The answer of getCoinOrders: the orders and total on code 1, else none and `msg` (a
// fixed text when the answer is not an envelope or has no msg).
struct CoinOrdersAnswer {
  std::optional<CoinOrders> orders;
  std::string msg;
};
CoinOrdersAnswer decodeCoinOrders(const std::string& body);

// "显示最近50记录" shows once the service counts more orders than are fetched.
inline bool showsRecentOrdersNote(int total) { return total > kCoinOrdersShown; }

// The first address of an order's productImages: a text holding a JSON array of texts (an
// array itself is taken too). Anything else, an empty array, or an address that is not
// http(s): none, and the picture's square stays empty.
std::optional<std::string> firstProductImage(const nlohmann::json& productImages);

}  // namespace me
