#include "features/me/api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"

namespace me {

namespace {

core::Task<std::string> postMeJson(std::string path, nlohmann::ordered_json body) {
  std::string failure;
  try {
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    failure = path + " failed: " + e.what();
  }
  throw MeRequestError(failure);
}

}  // namespace

core::Task<std::string> getCoinRecords(int page) {
  nlohmann::ordered_json body;
  body["size"] = kCoinRecordsPageSize;
  body["page"] = page;
  return postMeJson("/v1/user/gold-coin-increase-decrease-record", std::move(body));
}

core::Task<std::string> getCoinOrders() {
  nlohmann::ordered_json body;
  body["size"] = kCoinOrdersFetched;
  body["page"] = 1;
  return postMeJson("/v1/coin/shop/order-list", std::move(body));
}

core::Task<std::string> getVipProductList(std::string platform) {
  nlohmann::ordered_json body;
  body["platform"] = std::move(platform);
  return postMeJson("/v1/vip/vip-product-list", std::move(body));
}

core::Task<std::string> getVipBenefitsList() {
  std::string path = "/v1/vip/vip-benefits-list";
  std::string failure;
  try {
    auto request = core::ApiClient::instance().json().getJson(path);
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    failure = path + " failed: " + e.what();
  }
  throw MeRequestError(failure);
}

}  // namespace me
