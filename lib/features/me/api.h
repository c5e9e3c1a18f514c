// The me tab's coin and membership requests on the JSON client. Each returns the answer
// body as text; a failure without an answer (no connection, an HTTP error status) is
// rethrown as MeRequestError naming the path.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"

namespace me {

class MeRequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kCoinRecordsPageSize = 20;
inline constexpr int kCoinOrdersFetched = 50;

// POST /v1/user/gold-coin-increase-decrease-record {"size": 20, "page": page}; page from 1.
// POST `path` on the JSON client with `body` (none: no body at all); the answer's text.
// A failed request is rethrown as MeRequestError naming the path.
core::Task<std::string> postMeJson(std::string path, std::optional<nlohmann::ordered_json> body);

core::Task<std::string> getCoinRecords(int page);
// POST /v1/coin/shop/order-list {"size": 50, "page": 1}.
core::Task<std::string> getCoinOrders();
// POST /v1/vip/vip-product-list {"platform": platform}.
core::Task<std::string> getVipProductList(std::string platform);
// GET /v1/vip/vip-benefits-list.
core::Task<std::string> getVipBenefitsList();

// Invitations. POST /v1/user/invite/invite-rank, no body: data weekRes, monthRes, totalRes.
core::Task<std::string> getInviteRank();
// POST /v1/user/invite/invite-list {"size": size, "page": page}; page from 1.
core::Task<std::string> getInviteList(int size, int page);
// POST /v1/user/invite/invite-progress, no body.
core::Task<std::string> getInviteProgress();
// POST /v1/user/invite/change-user-invite-code {"code": code}; the code as typed.
core::Task<std::string> changeInviteCode(std::string code);
// POST /v1/user/invite/invite-user {"inviteCode": code}; the code as typed.
core::Task<std::string> submitInviteCode(std::string code);

}  // namespace me
