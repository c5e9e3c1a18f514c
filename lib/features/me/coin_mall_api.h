// The coin mall's and the coin tasks' requests on the JSON client. Each returns the answer
// body as text; a failure without an answer (no connection, an HTTP error status) is
// rethrown as MeRequestError naming the path. The task information itself is
// account::getMyTaskInfo (features/account/api.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"
#include "features/me/api.h"

namespace me {

inline constexpr int kRecommendedProductsFetched = 100;

// POST /v1/coin/shop/product-recommend {"size": 100, "page": 1}; the products in data.list.
core::Task<std::string> getRecommendedProducts();
// POST /v1/coin/shop/product-detail {"id": id}; the product in data.product.
core::Task<std::string> getProductDetail(std::int64_t productId);
// POST /v1/coin/shop/order-create {"productId": id, "price": price}; success is code 1.
core::Task<std::string> createCoinOrder(std::int64_t productId, std::int64_t price);
// POST /v1/coin/task/raffle, no body.
core::Task<std::string> drawRaffle();

}  // namespace me
