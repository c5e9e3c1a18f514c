// The stand-in's account endpoints: phone and e-mail sign-in (a phone number without an
// account is registered by its first sign-in), e-mail registration, password reset, the
// user's info, data, medals and task info, and the ban appeal. Codes are checked against
// sentCodes() (what the code endpoints "sent"); a used code is gone, an expired one gives
// -3. Tests may script any endpoint's answer. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class StandinService;

struct AccountUser {
  std::string userId;
  std::string nickname;
  std::string phone;
  std::string email;
  std::string password;
  std::string avatarUrl;  // none: the client shows the default avatar
  // Banned accounts are answered 7200 with this msg and, when set, data.banReason.
  bool banned = false;
  std::string banMsg = "您的账号因违反社区规范已被封禁";
  std::optional<std::string> banReason;
  std::vector<std::string> medals;
  // The record's coin balance, membership (vipStatus 0 none, 1 active, 2 expired; end in
  // seconds) and own invitation code; zero values are left out of v1/user/info.
  double goldCoinAmount = 0;
  std::int64_t isVip = 0;
  std::int64_t vipEndTime = 0;
  std::int64_t vipStatus = 0;
  std::string inviteCode;
  nlohmann::json userData = nlohmann::json::object();  // the record at data.data
};

class AccountStandin {
 public:
  explicit AccountStandin(StandinService& service);

  // Adds or replaces (by userId) an account.
  void addUser(AccountUser user);
  std::optional<AccountUser> userByPhone(const std::string& phone) const;
  std::optional<AccountUser> userByEmail(const std::string& email) const;
  // Every account, by userId.
  std::vector<AccountUser> users() const;

  // Every later answer of `path` is {code, msg, data}, whatever was sent.
  void script(const std::string& path, int code, const std::string& msg,
              const nlohmann::json& data = nullptr);
  void unscript(const std::string& path);
  // Answers of `path` are held this long (to let a test act while a request is on its way).
  void setDelay(const std::string& path, std::chrono::milliseconds delay);
  // The code last sent to `address` has expired (-3).
  void expireCode(const std::string& address);

  // The account a token handed out (and not yet signed out) belongs to; "" for none.
  std::string userIdOfToken(const std::string& token) const;
  // The tokens still signed in, with their accounts; a restarted demo takes them back.
  std::map<std::string, std::string> liveTokens() const;
  void restoreToken(const std::string& token, const std::string& userId);
  // Tokens handed out by successful sign-ins, oldest first.
  std::vector<std::string> issuedTokens() const;
  // Appeals received: {reason, userId} as sent.
  std::vector<nlohmann::json> appeals() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
