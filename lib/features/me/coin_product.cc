/*
 * Reads a product's JSON defensively and decides whether it can be exchanged. Lookups go through
 * productField, which answers a missing key with a JSON null, so absent and wrongly typed fields
 * take the same fallback. checkExchange combines the stock, the price for the user's membership
 * and the balance without sending anything.
 */
#include "features/me/coin_product.h"

#include "core/text/json_text.h"
#include "features/me/coin_texts.h"

namespace me {

namespace {

// Returns a reference into the product or to a static null, so the product must outlive the
// result.
const nlohmann::json& productField(const CoinProduct& product, const char* key) {
  static const nlohmann::json kNone;
  if (!product.is_object()) return kNone;
  const auto it = product.find(key);
  return it != product.end() ? *it : kNone;
}

}  // namespace

std::vector<std::string> productImageUrls(const CoinProduct& product) {
  const nlohmann::json& field = productField(product, "imageUrls");
  if (!field.is_string()) return {};
  // The field is JSON inside a string, hence this second parse.
  const nlohmann::json list = core::parseJson(field.get<std::string>());
  if (!list.is_array()) return {};
  std::vector<std::string> urls;
  for (const auto& url : list) {
    // One element that is not a text drops the whole list, including the URLs already collected.
    if (!url.is_string()) return {};
    urls.push_back(url.get<std::string>());
  }
  return urls;
}

std::int64_t productId(const CoinProduct& product) {
  const nlohmann::json& id = productField(product, "id");
  // A number sent with a point, such as 5.0, is not an integer here and gives 0.
  return id.is_number_integer() ? id.get<std::int64_t>() : 0;
}

std::string productName(const CoinProduct& product) {
  const nlohmann::json& name = productField(product, "name");
  return name.is_string() ? name.get<std::string>() : std::string();
}

std::string productDescription(const CoinProduct& product) {
  const nlohmann::json& text = productField(product, "description");
  return text.is_string() ? text.get<std::string>() : std::string();
}

std::int64_t productStock(const CoinProduct& product) {
  const nlohmann::json& stock = productField(product, "stock");
  return stock.is_number_integer() ? stock.get<std::int64_t>() : 0;
}

const nlohmann::json& applicablePrice(const CoinProduct& product, std::int64_t isVip) {
  return productField(product, isVip == 1 ? "priceVip" : "price");
}

std::string priceText(const nlohmann::json& price) { return jsonNumberText(price); }

std::optional<std::int64_t> orderPrice(const CoinProduct& product, std::int64_t isVip) {
  const nlohmann::json& price = applicablePrice(product, isVip);
  // A price of 7.5 can be displayed by priceText but not ordered; checkExchange reports it as
  // badPrice.
  if (!price.is_number_integer()) return std::nullopt;
  return price.get<std::int64_t>();
}

// The first failing check wins: a product with no stock and a bad price is outOfStock. A balance
// equal to the price is enough: 100.0 against 100 confirms, 99.5 gives tooFewCoins.
ExchangeCheck checkExchange(const CoinProduct& product, std::int64_t isVip, double balance) {
  if (productStock(product) <= 0) return ExchangeCheck::outOfStock;
  const std::optional<std::int64_t> price = orderPrice(product, isVip);
  if (!price) return ExchangeCheck::badPrice;
  if (balance < static_cast<double>(*price)) return ExchangeCheck::tooFewCoins;
  return ExchangeCheck::confirm;
}

}  // namespace me
