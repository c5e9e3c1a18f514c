/*
 * Plays the account endpoints of the service for tests, keeping users, tokens and scripted answers
 * in one in-memory State. The constructor registers a handler per endpoint; a request first looks
 * for a scripted answer to its path, and otherwise runs the endpoint's own logic on the State. The
 * two sign-in endpoints end in signIn, which issues the token that later requests send in their
 * "token" header. One-time codes live outside the State, in sentCodes(), and a successful check
 * removes them. The public methods let a test prepare and inspect the same State.
 */
#include "tests/support/standin_account.h"

#include <cstdint>
#include <cstring>
#include <set>

#include "tests/support/standin_codes.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"
#include "tests/support/standin_wire.h"

namespace standin {

namespace {

using nlohmann::json;

// Result codes of the JSON replies; checkCode returns the first three, and email-login also uses
// kWrongCode for a wrong password.
constexpr int kSuccess = 1;
constexpr int kWrongCode = -1;
constexpr int kExpiredCode = -3;
constexpr int kEmailTaken = -5;
constexpr int kBanned = 7200;
constexpr int kNoAccount = 2;
// proto.StatusCode values.
constexpr int kStatusNotLogin = 2;

// A double field (wire type 1: eight bytes, little-endian).
void putAccountDoubleField(std::string& out, int field, double value) {
  // The key is the field number shifted left by three, plus the wire type: field 8 gives 65.
  putVarint(out, (static_cast<std::uint64_t>(field) << 3) | 1);
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  // Shifting out the low byte first gives little-endian order on any host: 1.0 ends in the bytes
  // F0 3F.
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The status is field 2 of the header; callers nest the result as field 1 of their answer.
std::string responseHeader(int status) {
  std::string header;
  putVarintField(header, 2, static_cast<std::uint64_t>(status));
  return header;
}

}  // namespace

struct AccountStandin::State {
  std::map<std::string, AccountUser> users;   // by userId
  // A user may hold several tokens at once, as a new sign-in leaves the earlier ones valid.
  std::map<std::string, std::string> tokens;  // token -> userId
  // Tokens in the order signIn made them; logout does not remove them from here.
  std::vector<std::string> issued;
  std::set<std::string> expired;  // addresses whose code expired
  // Keyed by path alone, as are the delays, so the HTTP method plays no part.
  std::map<std::string, json> scripted;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::vector<json> appeals;
  int nextUser = 10001;
  int nextToken = 1;

  // Users without a phone are skipped, so an empty search never matches an account made by email.
  // The pointer leads into the map and stays valid when other users are added.
  AccountUser* byPhone(const std::string& phone) {
    for (auto& [id, user] : users) {
      if (!user.phone.empty() && user.phone == phone) return &user;
    }
    return nullptr;
  }
  AccountUser* byEmail(const std::string& email) {
    for (auto& [id, user] : users) {
      if (!user.email.empty() && user.email == email) return &user;
    }
    return nullptr;
  }
  AccountUser* byToken(const std::string& token) {
    auto it = tokens.find(token);
    if (it == tokens.end()) return nullptr;
    auto user = users.find(it->second);
    return user == users.end() ? nullptr : &user->second;
  }
  // Skips the ids of accounts added by hand (the demo's).
  std::string newUserId() {
    while (users.count(std::to_string(nextUser))) ++nextUser;
    // If 10001 and 10002 were added by hand, this returns 10003 and leaves the counter at 10004.
    return std::to_string(nextUser++);
  }

  // kSuccess, kWrongCode or kExpiredCode; a matching code is used up.
  int checkCode(const std::string& address, const std::string& code) {
    auto& sent = sentCodes();
    auto it = sent.find(address);
    // Expiry is tested first, so an expired address gets kExpiredCode whatever code it sends, and
    // stays that way since nothing clears the mark.
    if (expired.count(address)) return kExpiredCode;
    // A wrong code leaves the sent one in place for another try, and an empty code never matches.
    if (it == sent.end() || it->second != code || code.empty()) return kWrongCode;
    sent.erase(it);
    return kSuccess;
  }

  // A banned user gets the ban details and no token. For others the running counter keeps tokens
  // distinct: if user 10001 signs in twice from a fresh state, the tokens end in 10001-1 and
  // 10001-2.
  std::string signIn(const AccountUser& user) {
    if (user.banned) {
      json data = {{"userId", user.userId}};
      if (user.banReason) data["banReason"] = *user.banReason;
      return jsonEnvelope(data, kBanned, user.banMsg);
    }
    const std::string token = "standin-token-" + user.userId + "-" + std::to_string(nextToken++);
    tokens[token] = user.userId;
    issued.push_back(token);
    return jsonEnvelope({{"token", token}, {"userId", user.userId}});
  }
};

AccountStandin::AccountStandin(StandinService& service) : state_(std::make_shared<State>()) {
  // The handlers hold the state weakly, so they do not keep it alive in the service; once it is
  // gone they answer 404.
  std::weak_ptr<State> weak = state_;
  // Each endpoint: the scripted answer when there is one, else `answer`.
  auto route = [&service, weak](const std::string& method, const std::string& path,
                                std::function<Reply(State&, const RecordedRequest&)> answer) {
    service.on(method, path, [weak, path, answer](const RecordedRequest& request) {
      auto state = weak.lock();
      if (!state) return Reply{.status = 404, .body = ""};
      Reply reply;
      // A scripted answer replaces the endpoint's logic entirely: no code is used up, no token
      // issued and no user changed.
      if (auto it = state->scripted.find(path); it != state->scripted.end()) {
        reply.body = it->second.dump();
      } else {
        reply = answer(*state, request);
      }
      // Applied after the choice above, so scripted answers are delayed too.
      if (auto it = state->delays.find(path); it != state->delays.end()) reply.delay = it->second;
      return reply;
    });
  };
  auto jsonBody = [](const RecordedRequest& request) {
    // Parsing without exceptions turns malformed input into a discarded value, which is not an
    // object and so becomes an empty one.
    json body = json::parse(request.body, nullptr, false);
    return body.is_object() ? body : json::object();
  };
  // A missing key and a value that is not a string both read as empty, so a numeric "mobile"
  // counts as no number.
  auto text = [](const json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };

  // The code is checked before the account is looked up, so a wrong code never registers a number.
  // The handler copies the helper lambdas because it runs after the constructor has returned.
  route("POST", "v1/user/verification-login", [=](State& s, const RecordedRequest& r) {
    const json body = jsonBody(r);
    const std::string mobile = text(body, "mobile");
    const int checked = s.checkCode(mobile, text(body, "captcha"));
    if (checked == kWrongCode) return Reply{.body = jsonEnvelope(nullptr, checked, "验证码错误")};
    if (checked == kExpiredCode) {
      return Reply{.body = jsonEnvelope(nullptr, checked, "验证码已过期")};
    }
    AccountUser* user = s.byPhone(mobile);
    if (!user) {
      // The first sign-in of a number registers it.
      AccountUser fresh;
      fresh.userId = s.newUserId();
      fresh.phone = mobile;
      // Uses the last four characters: a number of 11 starts at index 7, and one of four or fewer
      // is used whole.
      fresh.nickname = "用户" + mobile.substr(mobile.size() > 4 ? mobile.size() - 4 : 0);
      // Points at the copy in the map, as `fresh` ends with this block.
      user = &(s.users[fresh.userId] = fresh);
    }
    return Reply{.body = s.signIn(*user)};
  });

  route("POST", "v1/user/email-login", [=](State& s, const RecordedRequest& r) {
    const json body = jsonBody(r);
    AccountUser* user = s.byEmail(text(body, "email"));
    if (!user) return Reply{.body = jsonEnvelope(nullptr, kNoAccount, "该邮箱未注册")};
    if (user->password != text(body, "password")) {
      return Reply{.body = jsonEnvelope(nullptr, kWrongCode, "密码错误")};
    }
    return Reply{.body = s.signIn(*user)};
  });

  // A taken address is refused before checkCode, which leaves its code unused. Registering issues
  // no token, so the client still has to sign in through email-login.
  route("POST", "v1/user/email-register", [=](State& s, const RecordedRequest& r) {
    const json body = jsonBody(r);
    const std::string email = text(body, "email");
    if (s.byEmail(email)) return Reply{.body = jsonEnvelope(nullptr, kEmailTaken, "邮箱已注册")};
    const int checked = s.checkCode(email, text(body, "captcha"));
    if (checked != kSuccess) return Reply{.body = jsonEnvelope(nullptr, checked, "验证码错误")};
    const std::string password = text(body, "password");
    if (password.empty()) return Reply{.body = jsonEnvelope(nullptr, kBadRequest, "请填写密码")};
    AccountUser fresh;
    fresh.userId = s.newUserId();
    fresh.email = email;
    fresh.password = password;
    // Without an '@', find returns npos and the whole address becomes the nickname.
    fresh.nickname = email.substr(0, email.find('@'));
    s.users[fresh.userId] = fresh;
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  // The account is looked up first, so an unregistered address does not use up a code. Tokens
  // issued before the change stay valid.
  route("POST", "v1/user/forget-password", [=](State& s, const RecordedRequest& r) {
    const json body = jsonBody(r);
    const std::string email = text(body, "email");
    AccountUser* user = s.byEmail(email);
    if (!user) return Reply{.body = jsonEnvelope(nullptr, kNoAccount, "该邮箱未注册")};
    const int checked = s.checkCode(email, text(body, "captcha"));
    if (checked == kWrongCode) {
      return Reply{.body = jsonEnvelope(nullptr, checked, "验证码不正确")};
    }
    if (checked == kExpiredCode) {
      return Reply{.body = jsonEnvelope(nullptr, checked, "验证码已过期")};
    }
    user->password = text(body, "password");
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  // Answers in protobuf: a header, then the user record as field 2. An unknown token gets the
  // header alone, with the not-logged-in status. Empty or zero values are left out of the record,
  // except for the id and nickname, which are written regardless.
  route("GET", "v1/user/info", [=](State& s, const RecordedRequest& r) {
    std::string answer;
    AccountUser* user = s.byToken(r.header("token"));
    if (!user) {
      putBytesField(answer, 1, responseHeader(kStatusNotLogin));
      return Reply{.contentType = "application/x-protobuf", .body = answer};
    }
    std::string record;
    putBytesField(record, 1, user->userId);
    putBytesField(record, 2, user->nickname);
    if (!user->avatarUrl.empty()) putBytesField(record, 4, user->avatarUrl);
    if (!user->phone.empty()) putBytesField(record, 6, user->phone);
    if (!user->email.empty()) putBytesField(record, 7, user->email);
    if (user->goldCoinAmount != 0) putAccountDoubleField(record, 8, user->goldCoinAmount);
    if (user->isVip != 0) putVarintField(record, 9, static_cast<std::uint64_t>(user->isVip));
    if (user->vipEndTime != 0) {
      putVarintField(record, 10, static_cast<std::uint64_t>(user->vipEndTime));
    }
    if (user->vipStatus != 0) {
      putVarintField(record, 11, static_cast<std::uint64_t>(user->vipStatus));
    }
    if (!user->inviteCode.empty()) putBytesField(record, 12, user->inviteCode);
    putBytesField(answer, 1, responseHeader(kStatusSuccess));
    putBytesField(answer, 2, record);
    return Reply{.contentType = "application/x-protobuf", .body = answer};
  });

  // Unlike user/info, an unknown token still gets a success header, just without medals. Field 2
  // repeats once per medal, with ids counted from 1 in list order.
  route("POST", "v1/user/medal", [=](State& s, const RecordedRequest& r) {
    std::string answer;
    putBytesField(answer, 1, responseHeader(kStatusSuccess));
    if (AccountUser* user = s.byToken(r.header("token"))) {
      std::int64_t id = 1;
      for (const auto& name : user->medals) {
        std::string medal;
        putVarintField(medal, 1, static_cast<std::uint64_t>(id++));
        putBytesField(medal, 2, name);
        putBytesField(answer, 2, medal);
      }
    }
    return Reply{.contentType = "application/x-protobuf", .body = answer};
  });

  route("POST", "v1/user/get-user-data", [=](State& s, const RecordedRequest& r) {
    AccountUser* user = s.byToken(r.header("token"));
    if (!user) return Reply{.body = jsonEnvelope(nullptr, -101, "请先登录")};
    return Reply{.body = jsonEnvelope({{"data", user->userData}})};
  });

  route("POST", "v1/coin/task/my-task-info", [=](State& s, const RecordedRequest& r) {
    if (!s.byToken(r.header("token")))
      return Reply{.body = jsonEnvelope(nullptr, -101, "请先登录")};
    return Reply{.body = jsonEnvelope({{"avatarEditNumber", 0}, {"nicknameEditNumber", 0}})};
  });

  route("POST", "v1/user/ban-appeal", [=](State& s, const RecordedRequest& r) {
    const json body = jsonBody(r);
    // Stored before the reason is checked, so appeals() also shows the refused ones.
    s.appeals.push_back(body);
    if (text(body, "reason").empty()) {
      return Reply{.body = jsonEnvelope(nullptr, kBadRequest, "申诉原因不能为空")};
    }
    return Reply{.body = jsonEnvelope(nullptr)};
  });

  route("POST", "v1/user/logout", [=](State& s, const RecordedRequest& r) {
    // Erasing an unknown token does nothing, so logging out twice succeeds both times.
    s.tokens.erase(r.header("token"));
    return Reply{.body = jsonEnvelope(nullptr)};
  });
}

void AccountStandin::addUser(AccountUser user) {
  if (user.userId.empty()) user.userId = state_->newUserId();
  // An existing user with this id is replaced; tokens refer to users by id and so lead to the new
  // record.
  state_->users[user.userId] = std::move(user);
}

std::optional<AccountUser> AccountStandin::userByPhone(const std::string& phone) const {
  if (AccountUser* user = state_->byPhone(phone)) return *user;
  return std::nullopt;
}

std::optional<AccountUser> AccountStandin::userByEmail(const std::string& email) const {
  if (AccountUser* user = state_->byEmail(email)) return *user;
  return std::nullopt;
}

// Copies in map order, which compares ids as text: "10001" comes before "9".
std::vector<AccountUser> AccountStandin::users() const {
  std::vector<AccountUser> out;
  for (const auto& [id, user] : state_->users) out.push_back(user);
  return out;
}

// The answer holds for each request to the path until unscript, and a second call replaces it.
void AccountStandin::script(const std::string& path, int code, const std::string& msg,
                            const nlohmann::json& data) {
  state_->scripted[path] = {{"code", code}, {"msg", msg}, {"data", data}};
}

void AccountStandin::unscript(const std::string& path) { state_->scripted.erase(path); }

void AccountStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

void AccountStandin::expireCode(const std::string& address) { state_->expired.insert(address); }

std::string AccountStandin::userIdOfToken(const std::string& token) const {
  auto it = state_->tokens.find(token);
  return it == state_->tokens.end() ? std::string() : it->second;
}

std::map<std::string, std::string> AccountStandin::liveTokens() const { return state_->tokens; }

void AccountStandin::restoreToken(const std::string& token, const std::string& userId) {
  // Ignored for an unknown user, so a token is never tied to a missing account. This can bring
  // back a token that logout removed, and does not add it to issuedTokens().
  if (state_->users.count(userId)) state_->tokens[token] = userId;
}

std::vector<std::string> AccountStandin::issuedTokens() const { return state_->issued; }

std::vector<nlohmann::json> AccountStandin::appeals() const { return state_->appeals; }

}  // namespace standin
