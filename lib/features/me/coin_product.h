// CoinProduct: one product of the coin mall as the service sends it (a JSON object), and
// what the pages read of it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace me {

using CoinProduct = nlohmann::json;

// The URLs of `imageUrls` (a text holding a JSON array of URLs). Anything else (missing,
// not a text, not an array, an element that is not a text) gives none.
std::vector<std::string> productImageUrls(const CoinProduct& product);

std::int64_t productId(const CoinProduct& product);
std::string productName(const CoinProduct& product);
std::string productDescription(const CoinProduct& product);
// `stock`; a missing or non-integer stock counts as 0 (nothing to exchange).
std::int64_t productStock(const CoinProduct& product);

// The price a user pays: priceVip for a member (isVip exactly 1), else price; as sent.
const nlohmann::json& applicablePrice(const CoinProduct& product, std::int64_t isVip);
// A price field in its JSON text form (100, 7.5); "" when it is not a number.
std::string priceText(const nlohmann::json& price);

// What a click on "立即兑换" leads to, checked before any request.
enum class ExchangeCheck { outOfStock, tooFewCoins, badPrice, confirm };
ExchangeCheck checkExchange(const CoinProduct& product, std::int64_t isVip, double balance);

// The applicable price as the order sends it; none when it is not an integer.
std::optional<std::int64_t> orderPrice(const CoinProduct& product, std::int64_t isVip);

}  // namespace me
