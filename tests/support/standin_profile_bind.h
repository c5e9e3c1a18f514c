// The stand-in's endpoints of binding an e-mail address or phone number, the signed-in
// devices and account deactivation. Codes are checked against sentCodes() (what the code
// endpoints "sent") and used up by a match. The bound addresses are this object's; when an
// AccountStandin and the signed-in account are given, a bind is written through to it so
// v1/user/info shows the new address. Tests may script any endpoint's answer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/standin_account.h"

namespace standin {

class StandinService;

struct StandinDevice {
  std::string userId{};
  std::string token{};
  std::string platform{};
  std::string deviceId{};
  std::int64_t loginTime = 0;
};

class ProfileBindStandin {
 public:
  explicit ProfileBindStandin(StandinService& service, AccountStandin* accounts = nullptr);

  // The signed-in account: its phone and email are the bound addresses.
  void setUser(AccountUser user);
  std::string boundEmail() const;
  std::string boundPhone() const;

  void setDevices(std::vector<StandinDevice> devices);
  std::vector<StandinDevice> devices() const;

  // Every later answer of `path` is {code, msg, data: null}; without msg the key is left out.
  void script(const std::string& path, int code, std::optional<std::string> msg);
  void unscript(const std::string& path);
  // Answers of `path` are held this long.
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  // True once v1/user/cancel-user succeeded.
  bool cancelled() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
