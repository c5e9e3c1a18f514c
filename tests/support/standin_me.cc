#include "tests/support/standin_me.h"

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "tests/support/standin_account.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

using nlohmann::json;

// The page size when the request names none.
constexpr int kMeRecordsPage = 20;
// The order list stops here, however large a size is asked for.
constexpr std::size_t kMeOrdersListed = 50;

// A scripted answer for one path. Its mere presence in the map replaces the handler, even with
// code 1; failed wins over code and msg.
struct MeScripted {
  bool failed = false;
  int code = 1;
  std::string msg;
};

// The lists of one user id, or, under the key "", those shown to users without an entry of their
// own.
struct MeUserData {
  std::vector<json> records;
  std::vector<json> orders;
  // Sent as it is, so it may differ from the number of orders held.
  int ordersTotal = 0;
  std::vector<json> invitees;
  // Negative: report the number of invitees held.
  int inviteTotal = -1;
};

// Anything but a JSON object becomes an empty one, so the handlers can call find, contains and
// value on the result; value throws on other types.
json meRequestBody(const RecordedRequest& request) {
  json body = json::parse(request.body, nullptr, false);
  return body.is_object() ? body : json::object();
}

// A missing key, a text or a fraction gives the fallback: "5" and 5.0 are not integers here.
int meIntField(const json& body, const char* key, int fallback) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

}  // namespace

struct MeStandin::State {
  // May be null; then no request belongs to a known user.
  AccountStandin* accounts = nullptr;
  // userId -> teen-mode password
  std::map<std::string, std::string> teenPasswords;
  // userId -> the chats it reported, and every report's body as sent
  std::map<std::string, std::set<std::string>> reportedChats;
  std::vector<std::string> reportBodies;
  std::map<std::string, MeUserData> users;
  std::vector<json> plans;
  std::vector<json> benefits;
  std::map<std::string, MeScripted> scripted;
  std::map<std::string, std::chrono::milliseconds> delays;
  json inviteRank = json::object();
  json inviteProgress = json::object();
  std::map<std::string, std::string> extraCodes;  // code -> owner
  std::map<std::string, std::string> inviters;    // userId -> code entered
  std::vector<json> products;
  // Holds the orders that reached the handler, refused ones included.
  std::vector<nlohmann::ordered_json> orderBodies;
  std::vector<int> rafflePrizes = {0, 2, 4, 8};
  // Counts draws over all users, not per user.
  std::size_t nextPrize = 0;
  std::map<std::string, int> raffles;  // userId -> times drawn
  std::function<void(const std::string&, int)> raffleWon;

  // Returns a copy: a change to it takes effect only when it is handed to accounts->addUser.
  std::optional<AccountUser> account(const std::string& userId) const {
    if (!accounts || userId.empty()) return std::nullopt;
    for (const AccountUser& user : accounts->users()) {
      if (user.userId == userId) return user;
    }
    return std::nullopt;
  }
  // Points into products, so it is valid only until the list is replaced. An id that is not an
  // integer finds nothing.
  json* product(const json& id) {
    if (!id.is_number_integer()) return nullptr;
    for (json& p : products) {
      if (p.value("id", std::int64_t{-1}) == id.get<std::int64_t>()) return &p;
    }
    return nullptr;
  }

  std::string userOf(const RecordedRequest& request) const {
    return accounts ? accounts->userIdOfToken(request.header("token")) : std::string();
  }
  // Who holds `code` ("" for no one); an account's own code wins over an added one.
  std::string ownerOf(const std::string& code) const {
    // Without this, an empty code would match an account that has no invite code.
    if (code.empty()) return {};
    if (accounts) {
      for (const AccountUser& user : accounts->users()) {
        if (user.inviteCode == code) return user.userId;
      }
    }
    auto it = extraCodes.find(code);
    return it != extraCodes.end() ? it->second : std::string();
  }
  // Needed beside ownerOf, because a code added with an empty owner exists and yet gives "" there,
  // just like an unknown one.
  bool known(const std::string& code) const {
    if (code.empty()) return false;
    if (extraCodes.count(code)) return true;
    if (accounts) {
      for (const AccountUser& user : accounts->users()) {
        if (user.inviteCode == code) return true;
      }
    }
    return false;
  }

  // An entry is used whole. Once a setter has stored, say, coin records for a user, that user's
  // orders and invitees come from the same entry and are empty until set, no longer the shared
  // ones. Looking up "" creates the shared entry if need be, which is why the method is not const.
  const MeUserData& dataFor(const RecordedRequest& request) {
    if (accounts) {
      const std::string userId = accounts->userIdOfToken(request.header("token"));
      if (auto it = users.find(userId); !userId.empty() && it != users.end()) return it->second;
    }
    return users[""];
  }
};

// The amount is taken as JSON, so a test can send a whole number, a fraction or a text unchanged.
json coinRecord(const std::string& reason, std::int64_t createTime, const json& amount) {
  return {{"reason", reason}, {"createTime", createTime}, {"changeAmount", amount}};
}

json coinOrder(const std::string& productName, const std::string& productImages, const json& price,
               std::int64_t payTime) {
  return {{"productName", productName},
          {"productImages", productImages},
          {"price", price},
          {"payTime", payTime}};
}

json coinProduct(std::int64_t id, const std::string& name, const std::string& imageUrls,
                 const json& price, const json& priceVip, std::int64_t stock,
                 const std::string& description) {
  return {{"id", id},          {"name", name},   {"imageUrls", imageUrls},
          {"price", price},    {"priceVip", priceVip}, {"stock", stock},
          {"description", description}};
}

// Products carry their pictures as JSON text within a string: a.png and b.png become
// ["a.png","b.png"].
std::string imageUrlsText(const std::vector<std::string>& urls) { return json(urls).dump(); }

// platform only selects the plan for a request; the handler strips it from the answer.
json vipPlan(const std::string& name, const json& price, const json& priceOriginal,
             const std::string& description, const std::string& platform) {
  return {{"name", name},
          {"price", price},
          {"priceOriginal", priceOriginal},
          {"description", description},
          {"platform", platform}};
}

json vipBenefit(const std::string& name, const std::string& description) {
  return {{"name", name}, {"description", description}};
}

json inviteRankEntry(const std::string& userName, const std::string& avatarUrl, int inviteCount) {
  return {{"userAvatarUrl", avatarUrl}, {"userName", userName}, {"inviteCount", inviteCount}};
}

// A negative isVip leaves the member out, for testing an answer without it.
json invitedUser(const std::string& userName, const std::string& avatarUrl, int isVip) {
  json user = {{"userAvatarUrl", avatarUrl}, {"userName", userName}};
  if (isVip >= 0) user["isVip"] = isVip;
  return user;
}

MeStandin::MeStandin(StandinService& service, AccountStandin* accounts)
    : state_(std::make_shared<State>()) {
  state_->accounts = accounts;
  // The service keeps the handlers, so they hold the state weakly; once its owners are gone the
  // routes answer 404.
  std::weak_ptr<State> weak = state_;
  // Wraps a handler with the checks common to all endpoints. The service is captured by reference
  // but used only while the constructor runs; the registered handler has its own copies of the
  // path and the answer function.
  auto route = [&service, weak](const std::string& method, const std::string& path,
                                std::function<Reply(State&, const RecordedRequest&)> answer) {
    service.on(method, path, [weak, path, answer](const RecordedRequest& request) {
      auto state = weak.lock();
      if (!state) return Reply{.status = 404, .body = ""};
      Reply reply;
      auto scripted = state->scripted.find(path);
      if (scripted != state->scripted.end() && scripted->second.failed) {
        reply = Reply{.status = kServerError, .body = ""};
      } else if (scripted != state->scripted.end()) {
        // The real handler is not run, so a scripted refusal records and changes nothing.
        reply.body = jsonEnvelope(nullptr, scripted->second.code, scripted->second.msg);
      } else {
        reply = answer(*state, request);
      }
      // Applied last, so refusals and failures are delayed as well.
      if (auto it = state->delays.find(path); it != state->delays.end()) reply.delay = it->second;
      return reply;
    });
  };

  route("POST", kCoinRecordsPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    // A size or page below 1 counts as 1, which keeps the offset from going negative.
    const int size = std::max(1, meIntField(body, "size", kMeRecordsPage));
    const int page = std::max(1, meIntField(body, "page", 1));
    const auto& records = s.dataFor(r).records;
    json list = json::array();
    // Widened before multiplying, so a large page does not overflow int. With 25 records, page 2
    // of size 20 starts at index 20 and holds 5; page 3 is empty.
    const std::size_t from = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
    for (std::size_t i = from; i < records.size() && i < from + size; ++i)
      list.push_back(records[i]);
    return Reply{.body = jsonEnvelope({{"goldCoinRecord", list}})};
  });

  route("POST", kCoinOrdersPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const auto size = static_cast<std::size_t>(std::max(1, meIntField(body, "size", 50)));
    const MeUserData& data = s.dataFor(r);
    json list = json::array();
    // There is no paging: the first orders are sent, up to the smaller of size and 50. With 60
    // orders, a size of 100 still gives 50.
    for (std::size_t i = 0; i < data.orders.size() && i < std::min(size, kMeOrdersListed); ++i) {
      list.push_back(data.orders[i]);
    }
    return Reply{.body = jsonEnvelope({{"list", list}, {"total", data.ordersTotal}})};
  });

  route("POST", kVipProductsPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const std::string platform = body.value("platform", std::string());
    json list = json::array();
    // Copies each plan, so that erasing platform leaves the stored one usable for the next
    // request.
    for (json plan : s.plans) {
      if (plan.value("platform", std::string()) != platform) continue;
      plan.erase("platform");
      list.push_back(std::move(plan));
    }
    return Reply{.body = jsonEnvelope({{"list", list}})};
  });

  route("GET", kVipBenefitsPath, [](State& s, const RecordedRequest&) {
    return Reply{.body = jsonEnvelope({{"list", s.benefits}})};
  });

  route("POST", kInviteRankPath, [](State& s, const RecordedRequest&) {
    return Reply{.body = jsonEnvelope(s.inviteRank)};
  });

  route("POST", kInviteListPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const int size = std::max(1, meIntField(body, "size", kMeRecordsPage));
    const int page = std::max(1, meIntField(body, "page", 1));
    const MeUserData& data = s.dataFor(r);
    json list = json::array();
    const std::size_t from = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
    for (std::size_t i = from; i < data.invitees.size() && i < from + size; ++i)
      list.push_back(data.invitees[i]);
    // A scripted total lets a test promise more invitees than the pages deliver.
    const int total =
        data.inviteTotal >= 0 ? data.inviteTotal : static_cast<int>(data.invitees.size());
    return Reply{.body = jsonEnvelope({{"list", list}, {"total", total}})};
  });

  route("POST", kInviteProgressPath, [](State& s, const RecordedRequest&) {
    return Reply{.body = jsonEnvelope(s.inviteProgress)};
  });

  route("POST", kChangeInviteCodePath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const std::string code = body.value("code", std::string());
    const std::string userId = s.userOf(r);
    if (code.empty()) return Reply{.body = jsonEnvelope(nullptr, 0, "邀请码不能为空")};
    const std::string owner = s.ownerOf(code);
    // Sending one's own current code again is no conflict and succeeds.
    if (!owner.empty() && owner != userId) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kInviteCodeTakenMsg)};
    }
    if (s.accounts && !userId.empty()) {
      for (AccountUser user : s.accounts->users()) {
        if (user.userId != userId) continue;
        user.inviteCode = code;
        s.accounts->addUser(user);
      }
    }
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  // The checks run from unknown to own to already used, so an account that has used a code and now
  // enters its own is told that it is its own. Only the first accepted code is kept.
  route("POST", kSubmitInviteCodePath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const std::string code = body.value("inviteCode", std::string());
    const std::string userId = s.userOf(r);
    if (!s.known(code)) return Reply{.body = jsonEnvelope(nullptr, 0, kUnknownInviteCodeMsg)};
    if (s.ownerOf(code) == userId) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kOwnInviteCodeMsg)};
    }
    if (s.inviters.count(userId)) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kInviteCodeUsedMsg)};
    }
    s.inviters[userId] = code;
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  route("POST", kProductRecommendPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    const int size = std::max(1, meIntField(body, "size", 100));
    const int page = std::max(1, meIntField(body, "page", 1));
    json list = json::array();
    const std::size_t from = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(size);
    for (std::size_t i = from; i < s.products.size() && i < from + size; ++i) {
      // A copy, since the detail answer still needs the stored description.
      json item = s.products[i];
      item.erase("description");  // only the detail carries it
      list.push_back(std::move(item));
    }
    return Reply{.body = jsonEnvelope({{"list", list}, {"total", s.products.size()}})};
  });

  route("POST", kProductDetailPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    // A missing id is passed on as null, which matches no product.
    json* product = s.product(body.contains("id") ? body["id"] : json());
    if (!product) return Reply{.body = jsonEnvelope(nullptr, 0, kNoProductMsg)};
    return Reply{.body = jsonEnvelope({{"product", *product}})};
  });

  // Checks product, login, price, stock and balance in that order, and changes nothing until all
  // have passed; only the request body is recorded beforehand.
  route("POST", kOrderCreatePath, [](State& s, const RecordedRequest& r) {
    // ordered_json keeps the members in the order sent, so tests can compare it. A body that
    // cannot be parsed is recorded as null, which keeps one entry per request.
    auto ordered = nlohmann::ordered_json::parse(r.body, nullptr, false);
    s.orderBodies.push_back(ordered.is_discarded() ? nlohmann::ordered_json() : ordered);
    const json body = meRequestBody(r);
    json* product = s.product(body.contains("productId") ? body["productId"] : json());
    if (!product) return Reply{.body = jsonEnvelope(nullptr, 0, kNoProductMsg)};
    const std::string userId = s.userOf(r);
    std::optional<AccountUser> user = s.account(userId);
    if (!user) return Reply{.body = jsonEnvelope(nullptr, -101, "请先登录")};
    const bool vip = user->isVip == 1;
    // The client has to send the price that applies to this account. With price 100 and priceVip
    // 80, a VIP who sends 100 is refused and one who sends 80 goes on.
    const json& due = (*product)[vip ? "priceVip" : "price"];
    const json sent = body.contains("price") ? body["price"] : json();
    if (!sent.is_number_integer() || !due.is_number_integer() ||
        sent.get<std::int64_t>() != due.get<std::int64_t>()) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kPriceChangedMsg)};
    }
    if (product->value("stock", std::int64_t{0}) <= 0) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kNoStockMsg)};
    }
    const auto price = due.get<std::int64_t>();
    const double balance = user->goldCoinAmount;
    if (balance < static_cast<double>(price)) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kTooFewCoinsMsg)};
    }
    user->goldCoinAmount = balance - static_cast<double>(price);
    // user is a copy, so the new balance counts only once it is handed back. accounts cannot be
    // null here, because account() found the user through it.
    s.accounts->addUser(*user);
    (*product)["stock"] = product->value("stock", std::int64_t{0}) - 1;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const std::string name = product->value("name", std::string());
    // The account gets its own lists, starting from what it saw before.
    MeUserData data = s.dataFor(r);
    // Newest first, as the order list is cut from the front.
    data.orders.insert(data.orders.begin(),
                       coinOrder(name, product->value("imageUrls", std::string()), price, now));
    ++data.ordersTotal;
    // Spending is a negative change: a product for 30 coins adds a record of -30.
    data.records.insert(data.records.begin(), coinRecord("兑换商品：" + name, now, -price));
    // Stored under the buyer's id even if the lists were copied from the shared entry, so other
    // users do not see this purchase.
    s.users[userId] = std::move(data);
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  route("POST", kRafflePath, [](State& s, const RecordedRequest& r) {
    const std::string userId = s.userOf(r);
    // One draw per user id; requests without a known user share the id "".
    if (s.raffles[userId] > 0) return Reply{.body = jsonEnvelope(nullptr, 0, kRaffleUsedMsg)};
    ++s.raffles[userId];
    // The prizes are handed out in turn and start over: with 0, 2, 4, 8 the fifth draw gives 0
    // again. An empty list gives 0 and avoids a modulo by zero.
    const int prize =
        s.rafflePrizes.empty() ? 0 : s.rafflePrizes[s.nextPrize++ % s.rafflePrizes.size()];
    if (std::optional<AccountUser> user = s.account(userId)) {
      user->goldCoinAmount += prize;
      s.accounts->addUser(*user);
    }
    // Runs after the balance is updated, and also for a prize of 0.
    if (s.raffleWon) s.raffleWon(userId, prize);
    return Reply{.body = jsonEnvelope({{"coin", prize}})};
  });

  route("POST", kTeenageSavePath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    auto it = body.find("password");
    const std::string password = it != body.end() && it->is_string() ? it->get<std::string>() : "";
    // Exactly four ASCII digits sent as text: "0042" passes, the number 1234 does not. A refused
    // password leaves the former one in place.
    const bool fourDigits =
        password.size() == 4 &&
        std::all_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!fourDigits) return Reply{.body = jsonEnvelope(nullptr, 0, kTeenagePasswordFormatMsg)};
    s.teenPasswords[s.userOf(r)] = password;
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  route("POST", kTeenageCheckPath, [](State& s, const RecordedRequest& r) {
    const json body = meRequestBody(r);
    auto it = body.find("password");
    auto kept = s.teenPasswords.find(s.userOf(r));
    // Fails too when the user has saved no password yet.
    const bool same = it != body.end() && it->is_string() && kept != s.teenPasswords.end() &&
                      it->get<std::string>() == kept->second;
    if (!same) return Reply{.body = jsonEnvelope(nullptr, 0, kTeenagePasswordWrongMsg)};
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  route("POST", kChatReportPath, [](State& s, const RecordedRequest& r) {
    // Recorded as raw text before the checks, so malformed and repeated reports are kept as well.
    s.reportBodies.push_back(r.body);
    const json body = meRequestBody(r);
    auto id = body.find("chatId");
    auto type = body.find("chatType");
    auto reason = body.find("reason");
    if (id == body.end() || !id->is_string() || type == body.end() ||
        !type->is_number_integer() || reason == body.end() || !reason->is_string() ||
        reason->get<std::string>().empty()) {
      return Reply{.body = jsonEnvelope(nullptr, 0, "参数错误")};
    }
    // insert tells whether the chat is new for this user; another user may still report the same
    // chat. A malformed report has returned above and does not count as the first one.
    if (!s.reportedChats[s.userOf(r)].insert(id->get<std::string>()).second) {
      return Reply{.body = jsonEnvelope(nullptr, 0, kReportRepeatedMsg)};
    }
    return Reply{.body = jsonEnvelope(nullptr)};
  });
}

std::vector<std::string> MeStandin::reportBodies() const { return state_->reportBodies; }

void MeStandin::setProducts(std::vector<json> products) { state_->products = std::move(products); }
std::vector<json> MeStandin::products() const { return state_->products; }
std::vector<nlohmann::ordered_json> MeStandin::orderBodies() const { return state_->orderBodies; }
// Starts again at the first prize, so a test knows what the next draw gives.
void MeStandin::setRafflePrizes(std::vector<int> prizes) {
  state_->rafflePrizes = std::move(prizes);
  state_->nextPrize = 0;
}
// Holds a single callback; a later call replaces it, and an empty one turns it off.
void MeStandin::onRaffleWon(std::function<void(const std::string&, int)> won) {
  state_->raffleWon = std::move(won);
}
int MeStandin::raffleTimes(const std::string& userId) const {
  auto it = state_->raffles.find(userId);
  return it != state_->raffles.end() ? it->second : 0;
}

std::string MeStandin::teenagePasswordOf(const std::string& userId) const {
  auto it = state_->teenPasswords.find(userId);
  return it != state_->teenPasswords.end() ? it->second : std::string();
}

// Creates the user's own entry if there is none, which ends that user's view of the shared lists.
void MeStandin::setCoinRecords(std::vector<json> records, const std::string& userId) {
  state_->users[userId].records = std::move(records);
}

void MeStandin::setOrders(std::vector<json> orders, int total, const std::string& userId) {
  auto& data = state_->users[userId];
  data.orders = std::move(orders);
  data.ordersTotal = total;
}

void MeStandin::setVipPlans(std::vector<json> plans) { state_->plans = std::move(plans); }
void MeStandin::setBenefits(std::vector<json> benefits) { state_->benefits = std::move(benefits); }

void MeStandin::setInviteRank(json data) { state_->inviteRank = std::move(data); }

// Both are replaced together; a negative total goes back to counting the list.
void MeStandin::setInvitees(std::vector<json> invitees, const std::string& userId, int total) {
  auto& data = state_->users[userId];
  data.invitees = std::move(invitees);
  data.inviteTotal = total;
}

void MeStandin::setInviteProgress(json progress) { state_->inviteProgress = std::move(progress); }

// An empty owner makes a code that exists but belongs to no one.
void MeStandin::addInviteCode(const std::string& code, const std::string& ownerUserId) {
  state_->extraCodes[code] = ownerUserId;
}

// Gives the code that was entered, not the id of the user who owns it.
std::string MeStandin::inviterCodeOf(const std::string& userId) const {
  auto it = state_->inviters.find(userId);
  return it != state_->inviters.end() ? it->second : std::string();
}

// Lasts until restore and takes the place of an earlier refuse or fail for the path.
void MeStandin::refuse(const std::string& path, int code, const std::string& msg) {
  state_->scripted[path] = MeScripted{.failed = false, .code = code, .msg = msg};
}

void MeStandin::fail(const std::string& path) {
  state_->scripted[path] = MeScripted{.failed = true};
}

// Ends a refusal or failure only; a delay set for the path stays until setDelay changes it.
void MeStandin::restore(const std::string& path) { state_->scripted.erase(path); }

void MeStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

}  // namespace standin
