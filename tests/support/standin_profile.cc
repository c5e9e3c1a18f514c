/*
 * Answers the profile endpoints from one ProfileRecord, which edits and saves change and later
 * reads return. The constructor registers each path through a local route helper that looks for a
 * scripted reply first, runs the path's own handler otherwise, and sets the delay last. Edits are
 * protobuf, read and written field by field with the wire helpers; the user data and task
 * information are JSON. With Options::accounts the edit counts are kept per user, found by the
 * request's token header, instead of in the record.
 */
#include "tests/support/standin_profile.h"

#include <cstdint>
#include <map>

#include "tests/support/standin_account.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_wire.h"

namespace standin {

namespace {

using nlohmann::json;

constexpr const char* kEditAvatar = "v1/user/edit-avatar";
constexpr const char* kEditNickname = "v1/user/edit-nickname";

// Builds the answer by hand: field 1 holds a nested header with the status in field 2 and, when
// there is one, the message in field 3. Status 5 without a message is 0A 02 10 05 in protobuf wire
// form. More top-level fields may be appended to the result, as v1/user/info does with the user.
std::string editAnswer(int status, const std::string& message) {
  std::string header;
  putVarintField(header, 2, static_cast<std::uint64_t>(status));
  if (!message.empty()) putBytesField(header, 3, message);
  std::string answer;
  putBytesField(answer, 1, header);
  return answer;
}

}  // namespace

struct ProfileStandin::State {
  ProfileRecord record;
  std::map<std::string, Reply> scripted;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::vector<nlohmann::ordered_json> saved;
  std::map<std::string, std::vector<std::vector<std::pair<int, std::string>>>> edits;
  ProfileStandin::Options options;
  // userId -> {avatar, nickname} edits, with Options::accounts.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> counts;

  std::string userOf(const RecordedRequest& r) const {
    return options.accounts ? options.accounts->userIdOfToken(r.header("token")) : std::string();
  }
  std::pair<std::int64_t, std::int64_t>& countsOf(const std::string& userId) {
    // The first use of an account copies the record's counts; later uses return the stored pair.
    // With a record at 2 avatar edits, an account's first edit takes its own count to 3 and the
    // record stays at 2. The reference stays valid when other accounts are added.
    return counts.try_emplace(userId, record.avatarEditNumber, record.nicknameEditNumber)
        .first->second;
  }
};

ProfileStandin::ProfileStandin(StandinService& service, ProfileRecord record)
    : ProfileStandin(service, std::move(record), Options{}) {}

ProfileStandin::ProfileStandin(StandinService& service, ProfileRecord record, Options options)
    : state_(std::make_shared<State>()) {
  state_->record = std::move(record);
  state_->options = options;
  // The handlers hold State weakly, so the ProfileStandin has to stay alive while requests arrive;
  // once State is gone, its routes answer 404.
  std::weak_ptr<State> weak = state_;
  auto route = [&service, weak](const std::string& method, const std::string& path,
                                std::function<Reply(State&, const RecordedRequest&)> answer) {
    service.on(method, path, [weak, path, answer](const RecordedRequest& request) {
      auto state = weak.lock();
      if (!state) return Reply{.status = 404, .body = ""};
      Reply reply;
      // A scripted reply skips the handler, so the request is not applied, counted or recorded for
      // editRequests and savedBodies.
      if (auto it = state->scripted.find(path); it != state->scripted.end()) {
        reply = it->second;
      } else {
        reply = answer(*state, request);
      }
      // A delay set for the path replaces one carried by a scripted Reply.
      if (auto it = state->delays.find(path); it != state->delays.end()) reply.delay = it->second;
      return reply;
    });
  };

  route("POST", kEditAvatar, [](State& s, const RecordedRequest& r) {
    auto fields = wireFields(r.body);
    s.edits[kEditAvatar].push_back(fields);
    // Without a tag 2 the avatar stays as it was, yet the request still counts as an edit. If the
    // tag repeats, the last value stands.
    for (const auto& [tag, text] : fields) {
      if (tag == 2) s.record.avatarUrl = text;
    }
    if (s.options.accounts) {
      ++s.countsOf(s.userOf(r)).first;
    } else {
      ++s.record.avatarEditNumber;
    }
    return Reply{.contentType = kProtobuf, .body = editAnswer(kStatusSuccess, "")};
  });
  route("POST", kEditNickname, [](State& s, const RecordedRequest& r) {
    auto fields = wireFields(r.body);
    s.edits[kEditNickname].push_back(fields);
    for (const auto& [tag, text] : fields) {
      if (tag == 3) s.record.nickname = text;
    }
    // Just the counts are split by account; the nickname and avatar themselves stay in the one
    // shared record.
    if (s.options.accounts) {
      ++s.countsOf(s.userOf(r)).second;
    } else {
      ++s.record.nicknameEditNumber;
    }
    return Reply{.contentType = kProtobuf, .body = editAnswer(kStatusSuccess, "")};
  });
  route("POST", "v1/user/save-user-data", [](State& s, const RecordedRequest& r) {
    auto body = nlohmann::ordered_json::parse(r.body, nullptr, false);
    if (!body.is_object()) return Reply{.body = jsonEnvelope(nullptr, 400, "请求格式错误")};
    s.saved.push_back(body);
    if (!s.record.userData.is_object()) s.record.userData = json::object();
    // Merges by top-level key: saving {"b": 3} over {"a": 1, "b": 2} leaves {"a": 1, "b": 3}. A
    // nested object is replaced as a whole.
    for (const auto& [key, value] : body.items()) s.record.userData[key] = value;
    return Reply{.body = jsonEnvelope(nullptr)};
  });
  route("POST", "v1/coin/task/my-task-info", [](State& s, const RecordedRequest& r) {
    if (!s.options.accounts) {
      return Reply{.body = jsonEnvelope({{"avatarEditNumber", s.record.avatarEditNumber},
                                         {"nicknameEditNumber", s.record.nicknameEditNumber}})};
    }
    const std::string userId = s.userOf(r);
    // Stops here so that a request without a known user does not create a counts entry under an
    // empty id.
    if (userId.empty()) return Reply{.body = jsonEnvelope(nullptr, -101, "请先登录")};
    const auto [avatar, nickname] = s.countsOf(userId);
    const int raffles = s.options.raffleTimes ? s.options.raffleTimes(userId) : 0;
    return Reply{.body = jsonEnvelope({{"nicknameEditNumber", nickname},
                                       {"avatarEditNumber", avatar},
                                       {"adsWatchNumber", s.record.adsWatchNumber},
                                       {"raffleTimes", raffles}})};
  });
  if (!options.ownUserRecord) return;
  route("POST", "v1/user/get-user-data", [](State& s, const RecordedRequest&) {
    if (s.record.userData.is_null()) return Reply{.body = jsonEnvelope(nullptr)};
    return Reply{.body = jsonEnvelope({{"data", s.record.userData}})};
  });
  route("GET", "v1/user/info", [](State& s, const RecordedRequest&) {
    std::string user;
    putBytesField(user, 1, s.record.userId);
    putBytesField(user, 2, s.record.nickname);
    if (!s.record.avatarUrl.empty()) putBytesField(user, 4, s.record.avatarUrl);
    // A zero isVip is left out, as is an empty avatar above.
    if (s.record.isVip) putVarintField(user, 9, static_cast<std::uint64_t>(s.record.isVip));
    std::string answer = editAnswer(kStatusSuccess, "");
    putBytesField(answer, 2, user);
    return Reply{.contentType = kProtobuf, .body = answer};
  });
}

const ProfileRecord& ProfileStandin::record() const { return state_->record; }

std::pair<std::int64_t, std::int64_t> ProfileStandin::editCountsOf(const std::string& userId) const {
  // May add the account's entry, starting at the record's counts, if it has not been used before.
  return state_->countsOf(userId);
}

void ProfileStandin::scriptEdit(const std::string& path, int status, const std::string& message) {
  // Stays in force until unscript or another script for the path. The path must be spelled as
  // registered, without a leading slash.
  state_->scripted[path] = Reply{.contentType = kProtobuf, .body = editAnswer(status, message)};
}

void ProfileStandin::scriptJson(const std::string& path, int code, const std::string& msg,
                                const nlohmann::json& data) {
  state_->scripted[path] = Reply{.body = jsonEnvelope(data, code, msg)};
}

void ProfileStandin::scriptReply(const std::string& path, Reply reply) {
  state_->scripted[path] = std::move(reply);
}

void ProfileStandin::unscript(const std::string& path) { state_->scripted.erase(path); }

void ProfileStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  state_->delays[path] = delay;
}

std::vector<nlohmann::ordered_json> ProfileStandin::savedBodies() const { return state_->saved; }

std::vector<std::vector<std::pair<int, std::string>>> ProfileStandin::editRequests(
    const std::string& path) const {
  auto it = state_->edits.find(path);
  // A path without recorded edits gives an empty list.
  return it == state_->edits.end() ? decltype(state_->edits)::mapped_type{} : it->second;
}

}  // namespace standin
