/*
 * Registers six POST handlers that share one State, so a pin list or scripted answer set later
 * through the class is seen by the next request. A handler that changes something first asks
 * scriptedReply and returns early with that answer, leaving all state untouched; otherwise it
 * reads the JSON body, applies the change and answers ok(). Mute and removal take the conversation
 * list from ConversationsStandin, alter their own copy and hand it back. The order of State::pins
 * is the order v1/sticky/list answers.
 */
#include "tests/support/standin_pins.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tests/support/standin_conversations.h"
#include "tests/support/standin_http.h"

namespace standin {

namespace {

constexpr const char* kStickyListPath = "v1/sticky/list";
constexpr const char* kAddPath = "v1/sticky/add";
constexpr const char* kDeletePath = "v1/sticky/delete";
constexpr const char* kToppingPath = "v1/sticky/topping";
constexpr const char* kNoNotifyPath = "v1/friend/no-notify";
constexpr const char* kRemovePath = "v1/conversation/remove";
constexpr int kRefusedCode = 0;

struct Scripted {
  PinsStandin::Answer answer = PinsStandin::Answer::accept;
  std::string msg;
};

// Falls back to an empty object when the body is not a JSON object, because value() throws on
// other types. The handlers then read their defaults, such as chatId "" and noNotify 0. A key that
// is present with the wrong type still throws.
nlohmann::json bodyOf(const RecordedRequest& request) {
  auto json = nlohmann::json::parse(request.body, nullptr, false);
  return json.is_object() ? json : nlohmann::json::object();
}

// The scripted refusal or failure; none when the change is accepted.
std::optional<Reply> scriptedReply(const Scripted& s) {
  // A script is read, not used up, so it holds for later requests until another answer is set.
  if (s.answer == PinsStandin::Answer::fail) return Reply{.status = kServerError, .body = ""};
  if (s.answer == PinsStandin::Answer::refuse) {
    nlohmann::ordered_json body;
    body["code"] = kRefusedCode;
    if (!s.msg.empty()) body["msg"] = s.msg;
    return Reply{.body = body.dump()};
  }
  return std::nullopt;
}

Reply ok() { return Reply{.body = jsonEnvelope(nullptr)}; }

}  // namespace

struct PinsStandin::State {
  std::vector<nlohmann::json> pins;
  // Id of the next pin made by v1/sticky/add: the first gets 1000, the second 1001. setPins does
  // not move it, so lists set by hand need ids below 1000 to stay distinct.
  std::int64_t nextId = 1000;
  // Shared by add, delete and topping; v1/sticky/list does not consult it.
  Scripted pinAnswer;
  Scripted noNotifyAnswer;
  Scripted removeAnswer;
  // Borrowed and may be null. The handlers keep State alive but not this object, so it has to
  // outlive the last request.
  ConversationsStandin* conversations = nullptr;
  std::function<void(const std::string&, int)> noNotifyChanged;

  std::vector<nlohmann::json>::iterator findChat(const std::string& chatId) {
    return std::find_if(pins.begin(), pins.end(), [&](const nlohmann::json& p) {
      return p.value("chatId", std::string()) == chatId;
    });
  }
  // The conversation's avatar and mark, when the list has it.
  void describe(nlohmann::json& pin) const {
    if (!conversations) return;
    for (const auto& e : conversations->conversations()) {
      if (e.chatid() != pin["chatId"].get<std::string>()) continue;
      pin["avatarUrl"] = e.avatarurl();
      pin["certificationLevel"] = e.certificationlevel();
    }
  }
};

nlohmann::json pinEntry(std::int64_t id, const std::string& chatId, int chatType,
                        const std::string& avatarUrl, int certificationLevel) {
  return {{"id", id},
          {"chatId", chatId},
          {"chatType", chatType},
          {"avatarUrl", avatarUrl},
          {"certificationLevel", certificationLevel}};
}

PinsStandin::PinsStandin(StandinService& service, ConversationsStandin* conversations)
    : state_(std::make_shared<State>()) {
  state_->conversations = conversations;
  auto state = state_;

  service.on("POST", kStickyListPath, [state](const RecordedRequest&) {
    return Reply{.body = jsonEnvelope({{"sticky", state->pins}})};
  });

  service.on("POST", kAddPath, [state](const RecordedRequest& request) {
    if (auto refused = scriptedReply(state->pinAnswer)) return *refused;
    const auto body = bodyOf(request);
    const std::string chatId = body.value("chatId", std::string());
    // A chat that is already pinned keeps its id, place and stored fields, and the answer is still
    // ok. A new pin goes to the end.
    if (state->findChat(chatId) == state->pins.end()) {
      auto pin = pinEntry(state->nextId++, chatId, body.value("chatType", 0));
      state->describe(pin);
      state->pins.push_back(std::move(pin));
    }
    return ok();
  });

  service.on("POST", kDeletePath, [state](const RecordedRequest& request) {
    if (auto refused = scriptedReply(state->pinAnswer)) return *refused;
    auto it = state->findChat(bodyOf(request).value("chatId", std::string()));
    if (it != state->pins.end()) state->pins.erase(it);
    return ok();
  });

  service.on("POST", kToppingPath, [state](const RecordedRequest& request) {
    if (auto refused = scriptedReply(state->pinAnswer)) return *refused;
    // The defaults differ, -1 here and 0 for the pin, so a request without an id does not match a
    // pin without one.
    const std::int64_t id = bodyOf(request).value("id", std::int64_t{-1});
    auto it = std::find_if(state->pins.begin(), state->pins.end(), [&](const nlohmann::json& p) {
      return p.value("id", std::int64_t{0}) == id;
    });
    // Moves the pin to the front and shifts the ones before it back by one in their old order:
    // topping C in [A, B, C] gives [C, A, B].
    if (it != state->pins.end()) std::rotate(state->pins.begin(), it, it + 1);
    return ok();
  });

  service.on("POST", kNoNotifyPath, [state](const RecordedRequest& request) {
    if (auto refused = scriptedReply(state->noNotifyAnswer)) return *refused;
    const auto body = bodyOf(request);
    if (state->conversations) {
      auto list = state->conversations->conversations();
      for (auto& e : list) {
        if (e.chatid() == body.value("chatId", std::string())) {
          e.set_nonotify(body.value("noNotify", 0));
        }
      }
      state->conversations->setConversations(std::move(list));
    }
    // Runs after the list is stored, so the listener can already read the new value there, and
    // also when no conversation matched.
    if (state->noNotifyChanged) {
      state->noNotifyChanged(body.value("chatId", std::string()), body.value("noNotify", 0));
    }
    return ok();
  });

  service.on("POST", kRemovePath, [state](const RecordedRequest& request) {
    if (auto refused = scriptedReply(state->removeAnswer)) return *refused;
    if (state->conversations) {
      auto list = state->conversations->conversations();
      const std::string chatId = bodyOf(request).value("chatId", std::string());
      std::erase_if(list, [&](const ConversationEntry& e) { return e.chatid() == chatId; });
      state->conversations->setConversations(std::move(list));
    }
    return ok();
  });
}

void PinsStandin::setPins(std::vector<nlohmann::json> pins) { state_->pins = std::move(pins); }

std::vector<nlohmann::json> PinsStandin::pins() const { return state_->pins; }

void PinsStandin::answerPinChanges(Answer answer, const std::string& msg) {
  state_->pinAnswer = {answer, msg};
}

void PinsStandin::answerNoNotify(Answer answer, const std::string& msg) {
  state_->noNotifyAnswer = {answer, msg};
}

void PinsStandin::answerRemove(Answer answer) { state_->removeAnswer = {answer, ""}; }

void PinsStandin::onNoNotify(std::function<void(const std::string&, int)> changed) {
  state_->noNotifyChanged = std::move(changed);
}

}  // namespace standin
