#include "features/me/coin_mall_api.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/api_client.h"

namespace me {

namespace {

core::Task<std::string> postMallJson(std::string path,
                                     std::optional<nlohmann::ordered_json> body) {
  std::string failure;
  try {
    auto& client = core::ApiClient::instance().json();
    if (body) {
      auto request = client.postJson(path, std::move(*body));
      std::string answer = co_await std::move(request);
      co_return answer;
    }
    // No map: no body goes out.
    auto request = client.post(path, std::string());
    core::HttpResponse response = co_await std::move(request);
    co_return std::move(response.body);
  } catch (const std::exception& e) {
    failure = path + " failed: " + e.what();
  }
  throw MeRequestError(failure);
}

}  // namespace

core::Task<std::string> getRecommendedProducts() {
  nlohmann::ordered_json body;
  body["size"] = kRecommendedProductsFetched;
  body["page"] = 1;
  return postMallJson("/v1/coin/shop/product-recommend", std::move(body));
}

core::Task<std::string> getProductDetail(std::int64_t productId) {
  nlohmann::ordered_json body;
  body["id"] = productId;
  return postMallJson("/v1/coin/shop/product-detail", std::move(body));
}

core::Task<std::string> createCoinOrder(std::int64_t productId, std::int64_t price) {
  nlohmann::ordered_json body;
  body["productId"] = productId;
  body["price"] = price;
  return postMallJson("/v1/coin/shop/order-create", std::move(body));
}

core::Task<std::string> drawRaffle() { return postMallJson("/v1/coin/task/raffle", std::nullopt); }

}  // namespace me
