/*
 * Builds the JSON bodies of the me tab's requests and awaits their answers. The POST calls are
 * plain functions that hand path and body to postMeJson and return its task, so sending and
 * failure handling sit in one coroutine. The GET call repeats that handling itself. Answer bodies
 * are passed on unparsed, so a refusal code inside one is left to the caller.
 */
#include "features/me/api.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/api_client.h"

namespace me {

// Path and body are taken by value so the coroutine frame owns them across the awaits.
core::Task<std::string> postMeJson(std::string path, std::optional<nlohmann::ordered_json> body) {
  // Filled in the handler and thrown after it, so the caught exception is released before
  // MeRequestError leaves. A successful request returns inside the try.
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

core::Task<std::string> getCoinRecords(int page) {
  // ordered_json keeps insertion order: size goes out before page.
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

core::Task<std::string> getInviteRank() {
  // nullopt and not an empty object, which would take the branch with a body.
  return postMeJson("/v1/user/invite/invite-rank", std::nullopt);
}

core::Task<std::string> getInviteList(int size, int page) {
  nlohmann::ordered_json body;
  body["size"] = size;
  body["page"] = page;
  return postMeJson("/v1/user/invite/invite-list", std::move(body));
}

core::Task<std::string> getInviteProgress() {
  return postMeJson("/v1/user/invite/invite-progress", std::nullopt);
}

core::Task<std::string> changeInviteCode(std::string code) {
  nlohmann::ordered_json body;
  body["code"] = std::move(code);
  return postMeJson("/v1/user/invite/change-user-invite-code", std::move(body));
}

core::Task<std::string> submitInviteCode(std::string code) {
  nlohmann::ordered_json body;
  // The key here is inviteCode, while changeInviteCode sends code.
  body["inviteCode"] = std::move(code);
  return postMeJson("/v1/user/invite/invite-user", std::move(body));
}

}  // namespace me
