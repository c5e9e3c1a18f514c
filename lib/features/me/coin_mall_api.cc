/*
 * Builds the bodies of the coin mall and raffle requests and sends them through postMeJson, which
 * also turns failures into MeRequestError.
 */
#include "features/me/coin_mall_api.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "features/me/api.h"

namespace me {

core::Task<std::string> getRecommendedProducts() {
  nlohmann::ordered_json body;
  // One page of 100 is requested; products beyond it are not fetched here.
  body["size"] = kRecommendedProductsFetched;
  body["page"] = 1;
  return postMeJson("/v1/coin/shop/product-recommend", std::move(body));
}

core::Task<std::string> getProductDetail(std::int64_t productId) {
  nlohmann::ordered_json body;
  body["id"] = productId;
  return postMeJson("/v1/coin/shop/product-detail", std::move(body));
}

core::Task<std::string> createCoinOrder(std::int64_t productId, std::int64_t price) {
  nlohmann::ordered_json body;
  body["productId"] = productId;
  // The price is sent as the caller gives it, with no check here.
  body["price"] = price;
  return postMeJson("/v1/coin/shop/order-create", std::move(body));
}

core::Task<std::string> drawRaffle() { return postMeJson("/v1/coin/task/raffle", std::nullopt); }

}  // namespace me
