/*
 * Decodes the coin history and the exchange orders from the service's envelope of code, msg and
 * data. Both treat a code other than integer 1 as a refusal, but report it differently:
 * loadCoinRecords fetches, toasts and throws, while decodeCoinOrders works on a body already
 * fetched and returns the message. Missing or wrongly typed data under code 1 counts as no rows,
 * not as an error.
 */
#include "features/me/coin_records.h"

#include <glib.h>

#include "app/toast/toast.h"
#include "core/text/json_text.h"
#include "features/me/api.h"

namespace me {

namespace {

constexpr const char* kCoinRecordsRefusedText = "金币记录加载失败";
constexpr const char* kCoinOrdersRefusedText = "兑换记录加载失败";

bool isWebAddress(const std::string& url) {
  const std::string scheme = url.substr(0, url.find(':'));
  return g_ascii_strcasecmp(scheme.c_str(), "http") == 0 ||
         g_ascii_strcasecmp(scheme.c_str(), "https") == 0;
}

// A msg that is missing, empty or not a text gives the fallback, so a refusal has something to
// show.
std::string messageOf(const nlohmann::json& answer, const char* fallback) {
  if (answer.is_object()) {
    auto it = answer.find("msg");
    if (it != answer.end() && it->is_string() && !it->get<std::string>().empty()) {
      return it->get<std::string>();
    }
  }
  return fallback;
}

bool succeeded(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  auto it = answer.find("code");
  // Only an integer counts: "1" or 1.0 is a refusal.
  return it != answer.end() && it->is_number_integer() && it->get<std::int64_t>() == 1;
}

}  // namespace

core::Task<std::vector<nlohmann::json>> loadCoinRecords(int page, int /*pageSize*/) {
  auto request = getCoinRecords(page);
  const std::string body = co_await std::move(request);
  const nlohmann::json answer = core::parseJson(body);
  if (!succeeded(answer)) {
    const std::string msg = messageOf(answer, kCoinRecordsRefusedText);
    app::showToast(msg);
    throw CoinRecordsRefused(msg);
  }
  std::vector<nlohmann::json> rows;
  // operator[] on a const json requires the key to exist, so contains comes first.
  const nlohmann::json* data = answer.contains("data") ? &answer["data"] : nullptr;
  if (data && data->is_object()) {
    auto it = data->find("goldCoinRecord");
    if (it != data->end() && it->is_array()) {
      for (const auto& record : *it) {
        // Entries that are not objects are dropped, so a page can hold fewer rows than the service
        // sent.
        if (record.is_object()) rows.push_back(record);
      }
    }
  }
  co_return rows;
}

CoinOrdersAnswer decodeCoinOrders(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!succeeded(answer)) return {std::nullopt, messageOf(answer, kCoinOrdersRefusedText)};
  CoinOrders orders;
  const auto data = answer.find("data");
  if (data != answer.end() && data->is_object()) {
    auto list = data->find("list");
    if (list != data->end() && list->is_array()) {
      for (const auto& order : *list) {
        if (!order.is_object()) continue;
        // Tested after the type check, so skipped entries do not use up the 50 places.
        if (static_cast<int>(orders.orders.size()) == kCoinOrdersShown) break;
        orders.orders.push_back(order);
      }
    }
    // The total is read apart from the list: 50 orders with a total of 73 keep 73, which makes
    // showsRecentOrdersNote true.
    auto total = data->find("total");
    if (total != data->end() && total->is_number_integer()) {
      orders.total = static_cast<int>(total->get<std::int64_t>());
    }
  }
  return {std::move(orders), ""};
}

std::optional<std::string> firstProductImage(const nlohmann::json& productImages) {
  nlohmann::json images = productImages;
  if (productImages.is_string()) images = core::parseJson(productImages.get<std::string>());
  if (!images.is_array() || images.empty()) return std::nullopt;
  for (const auto& entry : images) {
    if (!entry.is_string()) return std::nullopt;
  }
  const std::string first = images.front().get<std::string>();
  if (first.empty() || !isWebAddress(first)) return std::nullopt;
  return first;
}

}  // namespace me
