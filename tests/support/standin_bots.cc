#include "tests/support/standin_bots.h"

#include <glib.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/proto/bot.pb.h"
#include "core/proto/common.pb.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct BotsStandin::State {
  BotsStandinLinks links;
  std::vector<nlohmann::json> bots;
  std::map<std::string, nlohmann::json> events;
  std::map<std::string, int> codeFailures;
  std::set<std::string> httpFailures;
  std::map<std::string, std::chrono::milliseconds> delays;
  // Applies to creation only: any value but kStatusSuccess refuses it, with createMessage as the
  // text.
  int createCode = kStatusSuccess;
  std::string createMessage;
  // Used up by one successful creation, after which ids are numbered again.
  std::string nextBotId;
  // Used up by the next creation or token reset, whichever comes first.
  std::string nextToken;
  // Counts creations with a scripted id too, so numbering skips: if the first bot had a scripted
  // id, the second gets 395002.
  int created = 0;

  // The pointer leads into `bots` and is valid only until that vector is changed by an insertion
  // or by setBots. Null means no record has this id. Records must be objects whose botId is text,
  // since value() throws on other types.
  nlohmann::json* bot(const std::string& botId) {
    for (auto& b : bots) {
      if (b.value("botId", "") == botId) return &b;
    }
    return nullptr;
  }
  std::chrono::milliseconds delayOf(const std::string& endpoint) const {
    auto it = delays.find(endpoint);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
  std::string freshToken() {
    if (!nextToken.empty()) return std::exchange(nextToken, "");
    // Four 32-bit numbers at eight hex digits each make 32 characters, plus one for the
    // terminating null. The zero padding keeps the length fixed when a number is small.
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", g_random_int(), g_random_int(),
                  g_random_int(), g_random_int());
    return text;
  }
};

namespace {

// Malformed JSON or a body that is not an object counts as {}, so the handlers can look up keys
// without checking first.
nlohmann::json bodyOf(const RecordedRequest& request) {
  nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
  return body.is_object() ? body : nlohmann::json::object();
}

// Gives "" for a missing key as well as for a value that is not text.
std::string textOf(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// A scripted failure of a JSON endpoint, or none.
std::optional<Reply> jsonFailure(const BotsStandin::State& state, const std::string& endpoint) {
  // Checked ahead of the codes, so an endpoint scripted both ways answers with kServerError. This
  // reply ignores the endpoint's delay, while a coded one waits for it.
  if (state.httpFailures.count(endpoint)) return Reply{.status = kServerError, .body = ""};
  auto it = state.codeFailures.find(endpoint);
  if (it == state.codeFailures.end()) return std::nullopt;
  nlohmann::json answer = {{"code", it->second}};
  return Reply{.body = answer.dump(), .delay = state.delayOf(endpoint)};
}

Reply jsonAnswer(const BotsStandin::State& state, const std::string& endpoint,
                 const nlohmann::json& data) {
  return Reply{.body = jsonEnvelope(data), .delay = state.delayOf(endpoint)};
}

std::string headerOnly(int code, const std::string& message) {
  proto::common::ThinResponse answer;
  // The schema's enumeration is closed: a number it does not name goes as an internal error.
  if (!proto::StatusCode_IsValid(code)) code = proto::CS_INTERNAL_ERROR;
  answer.mutable_header()->set_code(static_cast<proto::StatusCode>(code));
  answer.mutable_header()->set_message(message);
  return answer.SerializeAsString();
}

// Makes a new bot visible outside the console. Each link is optional, and a null one is skipped.
void joinLinks(BotsStandin::State& state, const nlohmann::json& record) {
  const std::string botId = record.value("botId", "");
  const std::string name = record.value("nickname", "");
  const std::string avatar = record.value("avatarUrl", "");
  if (state.links.conversations) {
    ConversationEntry row = conversationEntry(botId, proto::CT_BOT, name, "");
    row.set_avatarurl(avatar);
    // The current time goes with the place at the front of the list: the new chat is its most
    // recent row.
    row.set_msgtime(static_cast<std::int64_t>(std::time(nullptr)));
    // The list is fetched, extended and set again as a whole, which keeps the existing rows behind
    // the new one.
    auto rows = state.links.conversations->conversations();
    rows.insert(rows.begin(), row);
    state.links.conversations->setConversations(std::move(rows));
  }
  if (state.links.contacts) state.links.contacts->addEntry(proto::CT_BOT, {botId, name});
  if (state.links.info) {
    proto::Bot bot;
    bot.set_botid(botId);
    bot.set_botname(name);
    bot.set_botavatar(avatar);
    bot.set_botdescription(record.value("introduction", ""));
    bot.set_createby(state.links.creatorId);
    state.links.info->putBot(bot);
  }
}

}  // namespace

BotsStandin::BotsStandin(StandinService& service, BotsStandinLinks links)
    : state_(std::make_shared<State>()) {
  state_->links = std::move(links);
  // Captured by value in the handlers, so the state outlives the BotsStandin object and copies of
  // that object work on the same records.
  auto state = state_;

  service.on("POST", kMyBotsEndpoint, [state](const RecordedRequest&) {
    if (auto failed = jsonFailure(*state, kMyBotsEndpoint)) return *failed;
    // The nested braces build {"list": {"bots": [...]}}; with no bots the inner value is an empty
    // array, not null.
    nlohmann::json data = {{"list", {{"bots", state->bots}}}};
    return jsonAnswer(*state, kMyBotsEndpoint, data);
  });

  service.on("POST", kCreateBotEndpoint, [state](const RecordedRequest& request) {
    proto::BotCreateRequest sent;
    // Comes before the scripted failures, so a body that does not parse gets kBadRequest even
    // while a failure is set.
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    if (state->httpFailures.count(kCreateBotEndpoint)) {
      return Reply{.status = kServerError, .body = ""};
    }
    const auto delay = state->delayOf(kCreateBotEndpoint);
    auto coded = state->codeFailures.find(kCreateBotEndpoint);
    // A code from failWithCode takes precedence over refuseCreate and goes out with an empty
    // message; only refuseCreate can supply a text.
    if (coded != state->codeFailures.end() || state->createCode != kStatusSuccess) {
      const int code = coded != state->codeFailures.end() ? coded->second : state->createCode;
      const std::string message = coded != state->codeFailures.end() ? "" : state->createMessage;
      return Reply{.contentType = kProtobuf, .body = headerOnly(code, message), .delay = delay};
    }
    // Reached only once no failure applies, so a refused creation leaves the scripted id for the
    // next attempt.
    std::string botId = std::exchange(state->nextBotId, "");
    // With no scripted id, the first bot of a fresh state becomes "395001" (395001 + 0) and the
    // next "395002".
    if (botId.empty()) botId = std::to_string(395001 + state->created);
    ++state->created;
    nlohmann::json record = {{"botId", botId},
                             {"nickname", sent.nickname()},
                             {"introduction", sent.introduction()},
                             {"avatarUrl", sent.avatarurl()},
                             {"token", state->freshToken()},
                             {"link", ""},
                             {"linkStop", 0},
                             {"subscribeType", 1},
                             {"private", sent.private_()}};
    // Newest first, the order in which the list endpoint shows them. The insertion invalidates
    // pointers obtained from State::bot.
    state->bots.insert(state->bots.begin(), record);
    joinLinks(*state, record);
    proto::BotInfoResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    answer.mutable_bot()->set_botid(botId);
    answer.mutable_bot()->set_botname(sent.nickname());
    answer.mutable_bot()->set_botavatar(sent.avatarurl());
    answer.mutable_bot()->set_createby(state->links.creatorId);
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString(), .delay = delay};
  });

  service.on("POST", kEditBotEndpoint, [state](const RecordedRequest& request) {
    proto::BotEditRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    if (state->httpFailures.count(kEditBotEndpoint)) {
      return Reply{.status = kServerError, .body = ""};
    }
    const auto delay = state->delayOf(kEditBotEndpoint);
    auto coded = state->codeFailures.find(kEditBotEndpoint);
    if (coded != state->codeFailures.end()) {
      return Reply{.contentType = kProtobuf, .body = headerOnly(coded->second, ""), .delay = delay};
    }
    if (nlohmann::json* bot = state->bot(sent.botid())) {
      (*bot)["nickname"] = sent.nickname();
      (*bot)["introduction"] = sent.introduction();
      (*bot)["avatarUrl"] = sent.avatarurl();
      (*bot)["private"] = sent.private_();
      (*bot)["alwaysAgree"] = sent.alwaysagree();
      (*bot)["groupLimit"] = sent.grouplimit();
    }
    return Reply{.contentType = kProtobuf,
                 .body = headerOnly(kStatusSuccess, "success"),
                 .delay = delay};
  });

  service.on("POST", kEventListEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = jsonFailure(*state, kEventListEndpoint)) return *failed;
    const std::string botId = textOf(bodyOf(request), "botId");
    auto it = state->events.find(botId);
    // A bot with no recorded statuses answers an empty object, so "list" is not null for it.
    nlohmann::json list = it == state->events.end() ? nlohmann::json::object() : it->second;
    return jsonAnswer(*state, kEventListEndpoint, {{"list", list}});
  });

  service.on("POST", kEventEditEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = jsonFailure(*state, kEventEditEndpoint)) return *failed;
    nlohmann::json body = bodyOf(request);
    const std::string botId = textOf(body, "botId");
    const std::string type = textOf(body, "eventType");
    auto status = body.find("status");
    // Only a whole number is stored: a status of true or "1" leaves the statuses as they were,
    // though the answer is still a success.
    if (!type.empty() && status != body.end() && status->is_number_integer()) {
      nlohmann::json& list = state->events[botId];
      // For a bot seen for the first time, operator[] has just made a null entry. A value of
      // another type given through setEvents is also replaced by an empty object here.
      if (!list.is_object()) list = nlohmann::json::object();
      list[type] = *status;
    }
    return jsonAnswer(*state, kEventEditEndpoint, nullptr);
  });

  service.on("POST", kResetTokenEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = jsonFailure(*state, kResetTokenEndpoint)) return *failed;
    nlohmann::json* bot = state->bot(textOf(bodyOf(request), "botId"));
    if (!bot) return Reply{.body = jsonEnvelope(nullptr, -1, "机器人不存在")};
    // Kept in a variable because the record and the answer must carry the same token, and a second
    // call to freshToken would give another.
    const std::string token = state->freshToken();
    (*bot)["token"] = token;
    return jsonAnswer(*state, kResetTokenEndpoint, {{"token", token}});
  });

  service.on("POST", kEditLinkEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = jsonFailure(*state, kEditLinkEndpoint)) return *failed;
    nlohmann::json body = bodyOf(request);
    // A missing "link" reads as "" and so clears the stored link, while subscribeType changes only
    // when the request has it, and keeps the type it was sent with, number or text.
    nlohmann::json* bot = state->bot(textOf(body, "botId"));
    if (!bot) return Reply{.body = jsonEnvelope(nullptr, -1, "机器人不存在")};
    (*bot)["link"] = textOf(body, "link");
    if (body.contains("subscribeType")) (*bot)["subscribeType"] = body["subscribeType"];
    return jsonAnswer(*state, kEditLinkEndpoint, nullptr);
  });

  service.on("POST", kResetLinkEndpoint, [state](const RecordedRequest& request) {
    if (auto failed = jsonFailure(*state, kResetLinkEndpoint)) return *failed;
    // Only the stop mark goes back to 0; the link itself is kept.
    nlohmann::json* bot = state->bot(textOf(bodyOf(request), "botId"));
    if (!bot) return Reply{.body = jsonEnvelope(nullptr, -1, "机器人不存在")};
    (*bot)["linkStop"] = 0;
    return jsonAnswer(*state, kResetLinkEndpoint, nullptr);
  });
}

void BotsStandin::setBots(std::vector<nlohmann::json> bots) { state_->bots = std::move(bots); }
// Returns a copy: to change a record, edit the copy and hand it back through setBots.
std::vector<nlohmann::json> BotsStandin::bots() const { return state_->bots; }

// Replaces all of the bot's statuses at once. The edit endpoint works on an object that maps an
// event type to a whole number.
void BotsStandin::setEvents(const std::string& botId, nlohmann::json statuses) {
  state_->events[botId] = std::move(statuses);
}

// Looking up an unknown bot gives an empty object and does not add an entry.
nlohmann::json BotsStandin::events(const std::string& botId) const {
  auto it = state_->events.find(botId);
  return it == state_->events.end() ? nlohmann::json::object() : it->second;
}

// Lasts until clearFailures, as does failHttp; there is no way to lift the failure of a single
// endpoint.
void BotsStandin::failWithCode(const std::string& endpoint, int code) {
  state_->codeFailures[endpoint] = code;
}
void BotsStandin::failHttp(const std::string& endpoint) { state_->httpFailures.insert(endpoint); }
// Passing kStatusSuccess lifts the refusal without touching other failures.
void BotsStandin::refuseCreate(int code, const std::string& message) {
  state_->createCode = code;
  state_->createMessage = message;
}
// Delays, records and a scripted next id or token stay as they are.
void BotsStandin::clearFailures() {
  state_->codeFailures.clear();
  state_->httpFailures.clear();
  state_->createCode = kStatusSuccess;
  state_->createMessage.clear();
}
// Successful and coded answers wait this long; HTTP failures, unreadable requests and "no such
// bot" answers do not.
void BotsStandin::setDelay(const std::string& endpoint, std::chrono::milliseconds delay) {
  state_->delays[endpoint] = delay;
}
void BotsStandin::setNextBotId(const std::string& id) { state_->nextBotId = id; }
void BotsStandin::setNextToken(const std::string& token) { state_->nextToken = token; }

// The records are uneven, so a reader meets several shapes: the first has a form, the second a
// stopped link, and the third lacks an introduction, avatar and link. subscribeType appears both
// as a number and as text.
std::vector<nlohmann::json> demoConsoleBots() {
  // The two adjacent literals join into one JSON array of two fields. It stays text because
  // settingJson is read as a string, and an actual array there would count as no form.
  const std::string form =
      R"([{"id":"city","type":"input","label":"默认城市","placeholder":"例如 北京"},)"
      R"({"id":"lang","type":"select","label":"回复语言","options":["中文","English"]}])";
  return {
      {{"botId", "390001"},
       {"nickname", "日报小秘书"},
       {"introduction", "每天早上九点把团队日报汇总好，发到项目群里。"},
       {"avatarUrl", demoAvatarUrl("390001", "日报小秘书")},
       {"token", "5f2c9a71d04e4b8c9e3a6d21b7f08c44"},
       {"link", ""},
       {"linkStop", 0},
       {"subscribeType", 1},
       {"settingJson", form}},
      {{"botId", "390002"},
       {"nickname", "工单提醒"},
       {"introduction", "有新工单时通知值班同学，也可以用指令查询工单进度和负责人。"},
       {"avatarUrl", demoAvatarUrl("390002", "工单提醒")},
       {"token", "a81d3e5f6b7c48d09e1f2a3b4c5d6e7f"},
       {"link", "https://hooks.example.net/larkbay/tickets"},
       {"linkStop", 1},
       {"subscribeType", "0"}},
      {{"botId", "390003"},
       {"nickname", "测试机器人"},
       {"token", "0c1d2e3f40516273849a0b1c2d3e4f50"},
       {"subscribeType", "1"}},
  };
}

}  // namespace standin
