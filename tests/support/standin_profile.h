// The stand-in's profile endpoints: avatar and nickname edits (protobuf), the user data
// (get and save, JSON) and the task information with its edit counts, which grow with
// each accepted change. With Options::ownUserRecord it also answers v1/user/info from the
// same record, so a refresh of the current user sees the edits. Tests may script codes,
// raw answers and delays per path. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/standin_service.h"

namespace standin {

struct ProfileRecord {
  std::string userId = "u-profile";
  std::string nickname;
  std::string avatarUrl;
  std::int64_t isVip = 0;
  // The record at data.data of get-user-data; null: the answer carries no record.
  nlohmann::json userData = nlohmann::json::object();
  std::int64_t avatarEditNumber = 0;
  std::int64_t nicknameEditNumber = 0;
  std::int64_t adsWatchNumber = 0;
};

class AccountStandin;

class ProfileStandin {
 public:
  struct Options {
    bool ownUserRecord = true;  // also v1/user/info and v1/user/get-user-data
    // Set: the task information is each signed-in account's own (its edit counts start at
    // the record's), and raffleTimes says how often the account has entered the raffle.
    AccountStandin* accounts = nullptr;
    std::function<int(const std::string& userId)> raffleTimes = {};
  };

  ProfileStandin(StandinService& service, ProfileRecord record);
  ProfileStandin(StandinService& service, ProfileRecord record, Options options);

  const ProfileRecord& record() const;
  // An account's edit counts (with Options::accounts): {avatar, nickname}.
  std::pair<std::int64_t, std::int64_t> editCountsOf(const std::string& userId) const;

  // Edits answer this status code (proto.StatusCode) and message instead of applying.
  void scriptEdit(const std::string& path, int status, const std::string& message);
  // JSON endpoints answer {code, msg, data}.
  void scriptJson(const std::string& path, int code, const std::string& msg,
                  const nlohmann::json& data = nullptr);
  // Any answer (a failed status, a body that is not JSON).
  void scriptReply(const std::string& path, Reply reply);
  void unscript(const std::string& path);
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  // Bodies received by save-user-data, in arrival order (key order kept).
  std::vector<nlohmann::ordered_json> savedBodies() const;
  // The fields of the UserEditRequests received on a path: {tag, text} in wire order.
  std::vector<std::vector<std::pair<int, std::string>>> editRequests(const std::string& path) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
