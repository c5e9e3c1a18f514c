// The stand-in's me-tab coin and membership endpoints: the coin change records (20 a page),
// the coin shop's order list (the first 50 and the total), the membership plans of a
// platform and the member benefits. Data is kept per account (by the token's account when
// an AccountStandin is given); an account with none of its own sees the shared data set
// with an empty user id. Any endpoint can be refused (its code and msg), failed (500 with
// no body) or delayed. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;
class AccountStandin;

inline constexpr char kCoinRecordsPath[] = "v1/user/gold-coin-increase-decrease-record";
inline constexpr char kCoinOrdersPath[] = "v1/coin/shop/order-list";
inline constexpr char kVipProductsPath[] = "v1/vip/vip-product-list";
inline constexpr char kVipBenefitsPath[] = "v1/vip/vip-benefits-list";

// One coin change; `amount` goes out as given (an integer stays an integer).
nlohmann::json coinRecord(const std::string& reason, std::int64_t createTime,
                          const nlohmann::json& amount);
// One exchange order; `productImages` is the text the service sends (a JSON array of URLs).
nlohmann::json coinOrder(const std::string& productName, const std::string& productImages,
                         const nlohmann::json& price, std::int64_t payTime);
nlohmann::json vipPlan(const std::string& name, const nlohmann::json& price,
                       const nlohmann::json& priceOriginal, const std::string& description,
                       const std::string& platform = "linux");
nlohmann::json vipBenefit(const std::string& name, const std::string& description);

class MeStandin {
 public:
  explicit MeStandin(StandinService& service, AccountStandin* accounts = nullptr);

  // userId "": the data of every account without its own.
  void setCoinRecords(std::vector<nlohmann::json> records, const std::string& userId = "");
  // `total` is what the answer counts (at most the first 50 are listed).
  void setOrders(std::vector<nlohmann::json> orders, int total, const std::string& userId = "");
  // Plans carry "platform"; only those of the asked platform are listed (without it).
  void setVipPlans(std::vector<nlohmann::json> plans);
  void setBenefits(std::vector<nlohmann::json> benefits);

  // Later answers of `path` are {code, msg, data: null}.
  void refuse(const std::string& path, int code, const std::string& msg);
  // Later answers of `path` are status 500 with no body.
  void fail(const std::string& path);
  // The usual answers again.
  void restore(const std::string& path);
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
