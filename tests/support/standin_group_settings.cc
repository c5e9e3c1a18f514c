#include "tests/support/standin_group_settings.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "tests/support/standin_chat_info_state.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct GroupSettingsStandin::State {
  // Shared with the ChatInfoStandin, which keeps the records alive for the handlers even after
  // that object is gone.
  std::shared_ptr<ChatInfoStandin::State> info;
  std::map<std::string, std::pair<int, std::string>> refusals;
  // Endpoint paths that currently answer 500.
  std::set<std::string> offline;
  std::map<std::string, std::pair<int, bool>> shop;  // position, answered as text
  // When set, even to an empty text, this is the whole shop status answer.
  std::optional<std::string> shopBody;
  std::function<void(const std::string&, const std::string&)> remarksTold;
};

namespace {

using SettingsPtr = std::shared_ptr<GroupSettingsStandin::State>;

// Integers are accepted as text, so a groupId of 123 and one of "123" find the same record. A
// missing field or one of another type reads as empty.
std::string settingsText(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "";
}

// Unlike settingsText this does not convert: 5 reads as 5, but "5" reads as 0, the same as a
// missing field.
std::int64_t settingsInt(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Answers a scripted failure or refusal, else runs `apply` on the body and answers its data.
template <class Apply>
Handler settingsAction(SettingsPtr state, std::string path, Apply apply) {
  return [state, path, apply](const RecordedRequest& request) {
    // The body is checked before the scripted failures, so a malformed request gets 400 even while
    // the path is offline or refused.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    if (state->offline.count(path)) return Reply{.status = kServerError, .body = ""};
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      // Built by hand so that the message can be left out altogether; a refused answer has no data
      // field.
      nlohmann::json answer = {{"code", it->second.first}};
      if (!it->second.second.empty()) answer["msg"] = it->second.second;
      return Reply{.body = answer.dump()};
    }
    const nlohmann::json data = apply(body);
    return Reply{.body = jsonEnvelope(data)};
  };
}

// Null for an unknown group. The pointer leads into the shared map, so what a caller sets on it is
// stored directly.
proto::Group* settingsGroup(GroupSettingsStandin::State& state, const nlohmann::json& body) {
  auto it = state.info->groups.find(settingsText(body, "groupId"));
  return it == state.info->groups.end() ? nullptr : &it->second;
}

}  // namespace

GroupSettingsStandin::GroupSettingsStandin(StandinService& service, ChatInfoStandin& info)
    : state_(std::make_shared<State>()) {
  state_->info = info.state();
  // The handlers capture this copy of the shared pointer and not `this`, which would dangle once
  // the object is destroyed.
  auto state = state_;
  service.on("POST", kAutoDeleteEndpoint,
             settingsAction(state, kAutoDeleteEndpoint, [state](const nlohmann::json& body) {
               if (auto* g = settingsGroup(*state, body)) {
                 g->set_autodeletemessage(settingsInt(body, "autoDeleteMessage"));
               }
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kGroupKeywordEndpoint,
             settingsAction(state, kGroupKeywordEndpoint, [state](const nlohmann::json& body) {
               if (auto* g = settingsGroup(*state, body)) g->set_keyword(settingsText(body, "keyword"));
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kMyNicknameEndpoint,
             settingsAction(state, kMyNicknameEndpoint, [state](const nlohmann::json& body) {
               if (auto* g = settingsGroup(*state, body)) {
                 g->set_mygroupnickname(settingsText(body, "nickname"));
               }
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kStopUploadEndpoint,
             settingsAction(state, kStopUploadEndpoint, [state](const nlohmann::json& body) {
               if (auto* g = settingsGroup(*state, body)) {
                 g->set_stopmemberuploadgroupfile(settingsInt(body, "stopMemberUploadGroupFile"));
               }
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kMsgTypeLimitEndpoint,
             settingsAction(state, kMsgTypeLimitEndpoint, [state](const nlohmann::json& body) {
               if (auto* g = settingsGroup(*state, body)) g->set_msgtypelimit(settingsText(body, "type"));
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kEditShopEndpoint,
             settingsAction(state, kEditShopEndpoint, [state](const nlohmann::json& body) {
               // Only the position is replaced, so the answer's form survives an edit: after
               // setShopEntry("g", 2, true), an edit to 5 is answered as the text "5". A group
               // edited for the first time gets an entry answered as a number.
               auto& entry = state->shop[settingsText(body, "groupId")];
               entry.first = static_cast<int>(settingsInt(body, "entryPosition"));
               return nlohmann::json(nullptr);
             }));
  service.on("POST", kShopStatusEndpoint, [state](const RecordedRequest& request) {
    // Tested outside settingsAction, so a scripted body wins over offline, a refusal and even a
    // malformed request.
    if (state->shopBody) return Reply{.body = *state->shopBody};
    return settingsAction(state, kShopStatusEndpoint, [state](const nlohmann::json& body) {
      // Looked up with find so that asking creates no entry; an unknown group answers the number
      // 0.
      auto it = state->shop.find(settingsText(body, "groupId"));
      const int position = it == state->shop.end() ? 0 : it->second.first;
      const bool asText = it != state->shop.end() && it->second.second;
      return asText ? nlohmann::json{{"entryPosition", std::to_string(position)}}
                    : nlohmann::json{{"entryPosition", position}};
    })(request);
  });
  service.on("POST", kSaveRemarksEndpoint,
             settingsAction(state, kSaveRemarksEndpoint, [state](const nlohmann::json& body) {
               auto it = state->info->users.find(settingsText(body, "friendId"));
               if (it != state->info->users.end()) {
                 auto* remarks = it->second.mutable_remarks();
                 // All three remarks are overwritten, so a field missing from the request clears
                 // the stored one.
                 remarks->set_name(settingsText(body, "name"));
                 remarks->set_phone(settingsText(body, "phone"));
                 remarks->set_other(settingsText(body, "others"));
               }
               // Called after the record has changed, and also when no user record has this
               // friendId.
               if (state->remarksTold) {
                 state->remarksTold(settingsText(body, "friendId"), settingsText(body, "name"));
               }
               return nlohmann::json(nullptr);
             }));
}

GroupSettingsStandin::~GroupSettingsStandin() = default;

// Code 1 removes the refusal, since it is the code of an accepted answer. A second refusal for the
// same path replaces the first.
void GroupSettingsStandin::refuse(const std::string& path, int code, const std::string& message) {
  if (code == 1) {
    state_->refusals.erase(path);
  } else {
    state_->refusals[path] = {code, message};
  }
}

void GroupSettingsStandin::setOffline(const std::string& path, bool offline) {
  if (offline) {
    state_->offline.insert(path);
  } else {
    state_->offline.erase(path);
  }
}

void GroupSettingsStandin::setShopEntry(const std::string& groupId, int position, bool asText) {
  // Sets both the position and its form, so calling without `asText` turns a text answer back into
  // a number.
  state_->shop[groupId] = {position, asText};
}

void GroupSettingsStandin::setShopStatusBody(std::optional<std::string> body) {
  state_->shopBody = std::move(body);
}

int GroupSettingsStandin::shopEntry(const std::string& groupId) const {
  auto it = state_->shop.find(groupId);
  return it == state_->shop.end() ? 0 : it->second.first;
}

void GroupSettingsStandin::onRemarks(
    std::function<void(const std::string& friendId, const std::string& name)> told) {
  state_->remarksTold = std::move(told);
}

}  // namespace standin
