/*
 * Answers the three settings-form endpoints out of one State, which the handlers and the public
 * methods share, so a change made by a test shows in the next request. An owner's save replaces a
 * bot's definition text, a member's save stores an object keyed by field id, and a load lays the
 * second over the first. Each handler looks for a scripted failure before it reads the request, so
 * a failing endpoint stores nothing.
 */
#include "tests/support/standin_bot_settings_form.h"

#include <map>
#include <tuple>
#include <utility>

#include "tests/support/standin_service.h"

namespace standin {

namespace {

using OJson = nlohmann::ordered_json;
using MemberKey = std::tuple<std::string, std::string, std::string>;  // bot, group, member

// The members a definition carries a member's last values under.
constexpr const char* kSettingsValueKeys[] = {"value", "selectIndex", "selectValue",
                                              "selectStatus"};

// Parsing is set not to throw: malformed text or a body that is not an object becomes {}, and the
// handlers' own checks then see missing keys.
OJson settingsBodyOf(const RecordedRequest& request) {
  OJson body = OJson::parse(request.body, nullptr, false);
  return body.is_object() ? body : OJson::object();
}

// A missing key and a value of another type both give "", so callers cannot tell them from an
// empty string.
std::string settingsTextOf(const OJson& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// Null data leaves the "data" key out, which is how the two saves answer.
std::string settingsEnvelope(int code, const std::string& msg, OJson data = nullptr) {
  OJson envelope = {{"code", code}, {"msg", msg}};
  if (!data.is_null()) envelope["data"] = std::move(data);
  return envelope.dump();
}

}  // namespace

struct BotSettingsFormStandin::State {
  std::optional<BotsStandin> console;
  std::function<std::string(const std::string&)> memberOf;
  // Used only for bots the console has no record of.
  std::map<std::string, std::string> forms;
  std::map<MemberKey, OJson> saved;
  std::map<std::string, Reply> failures;
  std::map<std::string, std::chrono::milliseconds> delays;

  // The console's record wins even when it has no settingJson: the result is then "" and the text
  // in forms is not consulted.
  std::string formOf(const std::string& botId) const {
    if (console) {
      for (const auto& record : console->bots()) {
        if (record.value("botId", "") != botId) continue;
        auto it = record.find("settingJson");
        return it != record.end() && it->is_string() ? it->get<std::string>() : "";
      }
    }
    auto it = forms.find(botId);
    return it == forms.end() ? "" : it->second;
  }
  // bots() hands out a copy, so the changed list has to go back through setBots or the edit would
  // be lost.
  void putForm(const std::string& botId, const std::string& text) {
    if (console) {
      auto records = console->bots();
      for (auto& record : records) {
        if (record.value("botId", "") != botId) continue;
        record["settingJson"] = text;
        console->setBots(std::move(records));
        return;
      }
    }
    forms[botId] = text;
  }
  // The delay is looked up at request time, so setDelay works whether it is called before or after
  // the failure is scripted.
  std::optional<Reply> failure(const std::string& endpoint) const {
    auto it = failures.find(endpoint);
    if (it == failures.end()) return std::nullopt;
    Reply reply = it->second;
    reply.delay = delayOf(endpoint);
    return reply;
  }
  std::string member(const RecordedRequest& request) const {
    const std::string token = request.header("token");
    return memberOf ? memberOf(token) : token;
  }
  std::chrono::milliseconds delayOf(const std::string& endpoint) const {
    auto it = delays.find(endpoint);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

BotSettingsFormStandin::BotSettingsFormStandin(
    StandinService& service, std::optional<BotsStandin> console,
    std::function<std::string(const std::string&)> memberOf)
    : state_(std::make_shared<State>()) {
  state_->console = std::move(console);
  state_->memberOf = std::move(memberOf);
  // The handlers capture this pointer and not `this`, so they stay valid after the
  // BotSettingsFormStandin object is gone.
  auto state = state_;

  service.on("POST", kEditSettingJsonEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = state->failure(kEditSettingJsonEndpoint)) return *failed;
    const OJson body = settingsBodyOf(request);
    const std::string botId = settingsTextOf(body, "id");
    // An empty settingJson is accepted and blanks the form; only a missing or non-text one is
    // refused. The refusal carries no delay.
    if (botId.empty() || !body.contains("settingJson") || !body["settingJson"].is_string()) {
      return Reply{.body = settingsEnvelope(-1, "参数错误")};
    }
    state->putForm(botId, body["settingJson"].get<std::string>());
    return Reply{.body = settingsEnvelope(1, "success"),
                 .delay = state->delayOf(kEditSettingJsonEndpoint)};
  });

  service.on("POST", kUserSettingsJsonEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = state->failure(kUserSettingsJsonEndpoint)) return *failed;
    const OJson body = settingsBodyOf(request);
    const std::string botId = settingsTextOf(body, "botId");
    const std::string chatId = settingsTextOf(body, "chatId");
    // The definition is stored as text. When it is "" or does not parse to an array, the member
    // gets an empty list and not an error.
    OJson fields = OJson::parse(state->formOf(botId), nullptr, false);
    if (!fields.is_array()) fields = OJson::array();
    // The load names the group "chatId" and the save names it "groupId"; both must carry the same
    // id for the values to be found.
    auto saved = state->saved.find({botId, chatId, state->member(request)});
    if (saved != state->saved.end()) {
      for (auto& field : fields) {
        if (!field.is_object() || !field.contains("id") || !field["id"].is_string()) continue;
        // With a field {"id":"city","type":"input"} and a save {"city":{"value":"Oslo"}}, the
        // answer's field gains "value":"Oslo". Saved ids that the definition lacks are left out of
        // the answer but stay stored.
        auto record = saved->second.find(field["id"].get<std::string>());
        if (record == saved->second.end() || !record->is_object()) continue;
        // Only these keys are copied, and only when saved, so a save cannot alter a field's type
        // or label, and defaults in the definition survive.
        for (const char* key : kSettingsValueKeys) {
          if (record->contains(key)) field[key] = (*record)[key];
        }
      }
    }
    OJson data = {{"settingsJson", std::move(fields)}};
    return Reply{.body = settingsEnvelope(1, "success", std::move(data)),
                 .delay = state->delayOf(kUserSettingsJsonEndpoint)};
  });

  service.on("POST", kSendSettingJsonEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = state->failure(kSendSettingJsonEndpoint)) return *failed;
    const OJson body = settingsBodyOf(request);
    // settingJson is JSON text inside the JSON body, hence a second parse. A missing one gives "",
    // which does not parse to an object and is refused below.
    OJson saved = OJson::parse(settingsTextOf(body, "settingJson"), nullptr, false);
    const std::string botId = settingsTextOf(body, "id");
    const std::string groupId = settingsTextOf(body, "groupId");
    if (botId.empty() || groupId.empty() || !saved.is_object()) {
      return Reply{.body = settingsEnvelope(-1, "设置内容有误")};
    }
    // Replaces the member's whole earlier save; fields left out of the new one are not kept.
    state->saved[{botId, groupId, state->member(request)}] = std::move(saved);
    return Reply{.body = settingsEnvelope(1, "success"),
                 .delay = state->delayOf(kSendSettingJsonEndpoint)};
  });
}

void BotSettingsFormStandin::setForm(const std::string& botId, const std::string& settingJson) {
  state_->putForm(botId, settingJson);
}

std::string BotSettingsFormStandin::form(const std::string& botId) const {
  return state_->formOf(botId);
}

// `member` must be what State::member gives for the request: the result of memberOf, or the token
// itself without one.
void BotSettingsFormStandin::setSaved(const std::string& botId, const std::string& groupId,
                                      const std::string& member, nlohmann::ordered_json saved) {
  state_->saved[{botId, groupId, member}] = std::move(saved);
}

// Null means nothing was saved, as distinct from a saved empty object.
nlohmann::ordered_json BotSettingsFormStandin::saved(const std::string& botId,
                                                     const std::string& groupId,
                                                     const std::string& member) const {
  auto it = state_->saved.find({botId, groupId, member});
  return it == state_->saved.end() ? nlohmann::ordered_json() : it->second;
}

// Shares one map with failWithBody, so the later call for an endpoint replaces the earlier.
void BotSettingsFormStandin::failWithCode(const std::string& endpoint, int code,
                                          const std::string& msg) {
  OJson answer = {{"code", code}};
  if (!msg.empty()) answer["msg"] = msg;
  state_->failures[endpoint] = Reply{.body = answer.dump()};
}

void BotSettingsFormStandin::failWithBody(const std::string& endpoint, int status,
                                          const std::string& body) {
  state_->failures[endpoint] = Reply{.status = status, .body = body};
}

// Delays and stored forms are kept.
void BotSettingsFormStandin::clearFailures() { state_->failures.clear(); }

void BotSettingsFormStandin::setDelay(const std::string& endpoint,
                                      std::chrono::milliseconds delay) {
  state_->delays[endpoint] = delay;
}

}  // namespace standin
