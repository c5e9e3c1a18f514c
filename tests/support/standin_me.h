// The stand-in's me-tab coin, membership and invitation endpoints: the coin change records (20 a page),
// the coin shop's order list (the first 50 and the total), the membership plans of a
// platform and the member benefits. Data is kept per account (by the token's account when
// an AccountStandin is given); an account with none of its own sees the shared data set
// with an empty user id. Any endpoint can be refused (its code and msg), failed (500 with
// no body) or delayed. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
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
inline constexpr char kInviteRankPath[] = "v1/user/invite/invite-rank";
inline constexpr char kInviteListPath[] = "v1/user/invite/invite-list";
inline constexpr char kInviteProgressPath[] = "v1/user/invite/invite-progress";
inline constexpr char kChangeInviteCodePath[] = "v1/user/invite/change-user-invite-code";
inline constexpr char kSubmitInviteCodePath[] = "v1/user/invite/invite-user";
inline constexpr char kInviteCodeTakenMsg[] = "邀请码已被使用";
inline constexpr char kOwnInviteCodeMsg[] = "不能填写自己的邀请码";
inline constexpr char kUnknownInviteCodeMsg[] = "邀请码不存在";
inline constexpr char kInviteCodeUsedMsg[] = "您已填写过邀请码";
inline constexpr char kProductRecommendPath[] = "v1/coin/shop/product-recommend";
inline constexpr char kProductDetailPath[] = "v1/coin/shop/product-detail";
inline constexpr char kOrderCreatePath[] = "v1/coin/shop/order-create";
inline constexpr char kRafflePath[] = "v1/coin/task/raffle";
inline constexpr char kPriceChangedMsg[] = "商品价格已变动，请刷新后重试";
inline constexpr char kNoStockMsg[] = "商品库存不足";
inline constexpr char kTooFewCoinsMsg[] = "金币余额不足";
inline constexpr char kNoProductMsg[] = "商品不存在";
inline constexpr char kRaffleUsedMsg[] = "今日已参与抽奖";
inline constexpr char kTeenageSavePath[] = "v1/teenage/save";
inline constexpr char kTeenageCheckPath[] = "v1/teenage/check";
inline constexpr char kTeenagePasswordWrongMsg[] = "密码错误";
inline constexpr char kTeenagePasswordFormatMsg[] = "密码格式不正确";
inline constexpr char kChatReportPath[] = "v1/report/create";
inline constexpr char kReportRepeatedMsg[] = "您已举报过该会话，请勿重复举报";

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
nlohmann::json inviteRankEntry(const std::string& userName, const std::string& avatarUrl,
                               int inviteCount);
// One coin mall product; `imageUrls` is the text the service sends (a JSON array of URLs,
// or anything else to test a broken one).
nlohmann::json coinProduct(std::int64_t id, const std::string& name, const std::string& imageUrls,
                           const nlohmann::json& price, const nlohmann::json& priceVip,
                           std::int64_t stock, const std::string& description = "");
// `urls` as the JSON array text imageUrls holds.
std::string imageUrlsText(const std::vector<std::string>& urls);
// isVip < 0: the record has no isVip.
nlohmann::json invitedUser(const std::string& userName, const std::string& avatarUrl, int isVip);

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

  // Invitations. The rank answer's data (weekRes, monthRes, totalRes as given; shared).
  void setInviteRank(nlohmann::json data);
  // The invitees, paged by the request's size and page; total is their number unless
  // `total` >= 0 says otherwise.
  void setInvitees(std::vector<nlohmann::json> invitees, const std::string& userId = "",
                   int total = -1);
  // The InviteProgress answered (shared).
  void setInviteProgress(nlohmann::json progress);
  // The invite codes are the accounts' own (AccountStandin) plus these, by owner. A change
  // refuses a code someone else holds (kInviteCodeTakenMsg) and else becomes the account's
  // code; entering refuses the own code and unknown ones, and accepts one code per account.
  void addInviteCode(const std::string& code, const std::string& ownerUserId);
  // The code accepted for `userId` by the invite-user endpoint ("" for none).
  std::string inviterCodeOf(const std::string& userId) const;

  // The coin mall (shared by every account). The recommendations list them without their
  // descriptions, paged by size and page. An order is checked here as the service does:
  // the product, the price that applies to the account (priceVip for isVip 1), the stock
  // and the balance (refused with their msg); an accepted one takes the coins from the
  // account's record, one from the stock, and comes first in the account's order list
  // and coin changes.
  void setProducts(std::vector<nlohmann::json> products);
  std::vector<nlohmann::json> products() const;
  // Order bodies received, in arrival order (key order kept).
  std::vector<nlohmann::ordered_json> orderBodies() const;

  // The daily raffle: once per account (then kRaffleUsedMsg); it awards the next of
  // `prizes` in turn (default 0, 2, 4, 8) to the account's balance and calls `won` with the
  // account and the prize.
  void setRafflePrizes(std::vector<int> prizes);
  void onRaffleWon(std::function<void(const std::string& userId, int coins)> won);
  int raffleTimes(const std::string& userId) const;
  // Teen mode: save keeps the account's password (refusing one that is not four ASCII
  // digits with kTeenagePasswordFormatMsg), check compares it (kTeenagePasswordWrongMsg).
  // The password kept for `userId`, "" for none.
  std::string teenagePasswordOf(const std::string& userId) const;

  // Chat reports: each account's first report of a chat is taken, a second one is refused
  // with kReportRepeatedMsg; the bodies as they came, in order.
  std::vector<std::string> reportBodies() const;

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
