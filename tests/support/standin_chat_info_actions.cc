/*
 * Carries out edits, stops, dismissals and other actions on the records that ChatInfoStandin
 * serves, so that a later information request shows their effect. The constructor registers one
 * handler per endpoint, mostly through protoAction() or jsonAction(), which deal with bad bodies,
 * offline switches, refusals and delays and then run a small function on the records. Refusals,
 * offline switches and delays are kept per path in State, which the handlers share with the object
 * and look up on each request.
 */
#include "tests/support/standin_chat_info_actions.h"

#include <map>
#include <nlohmann/json.hpp>

#include "core/proto/common.pb.h"
#include "tests/support/standin_chat_info_state.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct ChatInfoActionsStandin::State {
  // Shared with ChatInfoStandin, not copied: this is what makes an action visible to the
  // information endpoints.
  std::shared_ptr<ChatInfoStandin::State> info;
  std::map<std::string, std::pair<int, std::string>> refusals;
  std::set<std::string> offline;
  std::map<std::string, std::chrono::milliseconds> delays;
  std::set<std::string> deleted;
  std::function<void(const std::string&)> onDeleted;

  std::chrono::milliseconds delayOf(const std::string& path) const {
    // Looked up without operator[], so asking for a delay adds no entry; a path without one
    // answers at once.
    auto it = delays.find(path);
    return it == delays.end() ? std::chrono::milliseconds(0) : it->second;
  }
};

namespace {

using ActionsPtr = std::shared_ptr<ChatInfoActionsStandin::State>;

// Success and refusal use the same header-only message, so the client learns the outcome from the
// code alone.
std::string headerAnswer(int code, const std::string& message) {
  proto::common::ThinResponse answer;
  answer.mutable_header()->set_code(static_cast<proto::StatusCode>(code));
  answer.mutable_header()->set_message(message);
  return answer.SerializeAsString();
}

// Takes ids sent as text or as whole numbers: 123 and "123" both become the key "123". Other
// types, like a missing field, give an empty string.
std::string textField(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  if (it == body.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "";
}

// A missing field, a text such as "1" and a JSON true all count as 0.
std::int64_t intField(const nlohmann::json& body, const char* name) {
  auto it = body.find(name);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// A Protocol Buffers action: parses `Request`, answers a scripted refusal or runs `apply`.
template <class Request, class Apply>
Handler protoAction(ActionsPtr state, std::string path, Apply apply) {
  // The checks run in a fixed order: bad body, offline, refusal. The action runs after all of
  // them, so a failed request leaves the records as they were.
  return [state, path, apply](const RecordedRequest& request) {
    Request sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    const auto delay = state->delayOf(path);
    if (state->offline.count(path)) return Reply{.status = kServerError, .body = "", .delay = delay};
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      return Reply{.contentType = kProtobuf,
                   .body = headerAnswer(it->second.first, it->second.second),
                   .delay = delay};
    }
    // The change is made before the reply is returned; a delay holds back the answer, not the
    // effect.
    apply(sent);
    return Reply{.contentType = kProtobuf,
                 .body = headerAnswer(proto::CS_SUCCESS, "success"),
                 .delay = delay};
  };
}

template <class Apply>
Handler jsonAction(ActionsPtr state, std::string path, Apply apply) {
  return [state, path, apply](const RecordedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    // Parsing without exceptions gives a discarded value for malformed text, so this one test
    // covers broken JSON as well as arrays and plain values. This answer is not delayed.
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    const auto delay = state->delayOf(path);
    if (state->offline.count(path)) return Reply{.status = kServerError, .body = "", .delay = delay};
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      return Reply{.body = jsonEnvelope(nullptr, it->second.first, it->second.second),
                   .delay = delay};
    }
    apply(body);
    return Reply{.body = jsonEnvelope(nullptr), .delay = delay};
  };
}

// Copies every field listed here, so one the client left out arrives as its default and overwrites
// the old value. A bot without a record is skipped.
void applyBotEdit(ChatInfoStandin::State& info, const proto::BotEditRequest& sent) {
  auto it = info.bots.find(sent.botid());
  if (it == info.bots.end()) return;
  proto::Bot& bot = it->second;
  bot.set_botname(sent.nickname());
  bot.set_botdescription(sent.introduction());
  bot.set_botavatar(sent.avatarurl());
  bot.set_private_(sent.private_());
  bot.set_alwaysagree(sent.alwaysagree());
  bot.set_grouplimit(sent.grouplimit());
}

}  // namespace

ChatInfoActionsStandin::ChatInfoActionsStandin(StandinService& service, ChatInfoStandin& info)
    : ChatInfoActionsStandin(service, info, Options{}) {}

ChatInfoActionsStandin::ChatInfoActionsStandin(StandinService& service, ChatInfoStandin& info,
                                               Options options)
    : state_(std::make_shared<State>()) {
  state_->info = info.state();
  // Only the callback is moved out; the flag in options is still read further down.
  state_->onDeleted = std::move(options.onDeleted);
  auto records = state_->info;

  service.on("POST", kEditGroupEndpoint,
             protoAction<proto::GroupEditRequest>(
                 state_, kEditGroupEndpoint, [records](const proto::GroupEditRequest& sent) {
                   auto it = records->groups.find(sent.chatid());
                   // Leaving here changes nothing, yet the client still gets success, because
                   // protoAction() does not learn whether a record was found.
                   if (it == records->groups.end()) return;
                   // Every property is rewritten, an empty avatar too.
                   proto::Group& g = it->second;
                   // Properties that are not part of the edit, such as the board and the
                   // recommendation, keep their values.
                   g.set_name(sent.name());
                   g.set_introduction(sent.introduction());
                   g.set_avatarurl(sent.avatarurl());
                   g.set_alwaysagree(sent.alwaysagree());
                   g.set_readhistory(sent.readhistory());
                   g.set_category(sent.category());
                   g.set_categoryid(sent.categoryid());
                   g.set_private_(sent.private_());
                   g.set_hidemember(sent.hidemember());
                   g.set_blockfriends(sent.blockfriends());
                 }));

  // In this branch the edit path bypasses protoAction(), so a refusal, offline switch or delay set
  // here for that path has no effect on it.
  if (options.botConsoleAnswersEdits) {
    // The console's handler answers; the records only look at what it was sent.
    service.setHandlerScope([records](const RecordedRequest& request) {
      proto::BotEditRequest sent;
      if (sent.ParseFromString(request.body)) applyBotEdit(*records, sent);
      // Returns false for every request, also after a successful update; the edit is applied
      // purely as a side effect.
      return false;
    });
    service.on("POST", kEditBotInfoEndpoint, [](const RecordedRequest&) { return Reply{}; });
    service.setHandlerScope({});
  } else {
    service.on("POST", kEditBotInfoEndpoint,
               protoAction<proto::BotEditRequest>(
                   state_, kEditBotInfoEndpoint,
                   [records](const proto::BotEditRequest& sent) { applyBotEdit(*records, sent); }));
  }

  service.on("POST", kStopBotEndpoint,
             protoAction<proto::BotStopRequest>(
                 state_, kStopBotEndpoint, [records](const proto::BotStopRequest& sent) {
                   auto it = records->bots.find(sent.botid());
                   if (it != records->bots.end()) it->second.set_isstop(sent.isstop());
                 }));
  // The request type is the one used to ask for group information, as the id is all that is
  // needed. Once the record is erased, asking for that group gives the not-found code.
  service.on("POST", kDismissEndpoint,
             protoAction<proto::GroupInfoRequest>(
                 state_, kDismissEndpoint,
                 [records](const proto::GroupInfoRequest& sent) { records->groups.erase(sent.groupid()); }));

  service.on("POST", kRecommendEndpoint,
             jsonAction(state_, kRecommendEndpoint, [records](const nlohmann::json& body) {
               auto it = records->groups.find(textField(body, "groupId"));
               if (it != records->groups.end()) {
                 // The request says whether to hide, the record whether to recommend, so the value
                 // is turned round: hide 1 stores 0, while 0 or a missing field stores 1.
                 it->second.set_isrecommend(intField(body, "hide") == 1 ? 0 : 1);
               }
             }));
  service.on("POST", kBlackListEndpoint,
             jsonAction(state_, kBlackListEndpoint, [records](const nlohmann::json& body) {
               auto it = records->users.find(textField(body, "chatId"));
               // A request without the field takes the user off the list, since intField() then
               // gives 0.
               if (it != records->users.end()) it->second.set_blacklist(intField(body, "blackList"));
             }));
  // Touches no record, but still follows the scripted refusals, offline switch and delay of its
  // path.
  service.on("POST", kCleanEndpoint, jsonAction(state_, kCleanEndpoint, [](const nlohmann::json&) {}));
  service.on("POST", kBoardCancelEndpoint,
             jsonAction(state_, kBoardCancelEndpoint, [records](const nlohmann::json& body) {
               auto it = records->groups.find(textField(body, "groupId"));
               if (it == records->groups.end()) return;
               // Id and name are cleared together so that no board name is left behind without its
               // id.
               it->second.set_baid(0);
               it->second.set_baname("");
             }));
  // A local copy of the pointer lets the handler own a share of the state instead of depending on
  // this object.
  auto state = state_;
  service.on("POST", kDeleteFriendEndpoint,
             jsonAction(state_, kDeleteFriendEndpoint, [state](const nlohmann::json& body) {
               const std::string chatId = textField(body, "chatId");
               // Noted before the callback runs, so a callback that reads deletedChats() finds the
               // chat there. The set lists a chat once, though the callback runs on each request.
               // The user's record is not removed.
               state->deleted.insert(chatId);
               // The callback is optional, and calling an empty std::function would throw.
               if (state->onDeleted) state->onDeleted(chatId);
             }));
}

ChatInfoActionsStandin::~ChatInfoActionsStandin() = default;

void ChatInfoActionsStandin::refuse(const std::string& path, int code, const std::string& message) {
  // Success is stored as the absence of an entry, because any entry in refusals stops the action
  // from running.
  if (code == 1) {
    state_->refusals.erase(path);
  } else {
    state_->refusals[path] = {code, message};
  }
}

void ChatInfoActionsStandin::setOffline(const std::string& path, bool offline) {
  if (offline) {
    state_->offline.insert(path);
  } else {
    state_->offline.erase(path);
  }
}

void ChatInfoActionsStandin::setDelay(const std::string& path, std::chrono::milliseconds delay) {
  // A delay of zero has the same effect as none, so it also serves to end one.
  state_->delays[path] = delay;
}

// A copy, so it doesn't follow later deletions.
std::set<std::string> ChatInfoActionsStandin::deletedChats() const { return state_->deleted; }

}  // namespace standin
