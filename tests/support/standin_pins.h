// The stand-in's pin endpoints (v1/sticky/list, add, delete, topping), the mute switch
// (v1/friend/no-notify) and the removal of a conversation (/v1/conversation/remove). With a
// ConversationsStandin, a mute or a removal the server accepts changes its conversation
// list too. Each answer can be scripted: accepted, refused with a code and a message, or
// failed without an answer. The state lives as long as the handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/standin_service.h"

namespace standin {

class ConversationsStandin;

// One pin as "v1/sticky/list" lists it; chatType is a number (it may lie outside the
// client's enumeration).
nlohmann::json pinEntry(std::int64_t id, const std::string& chatId, int chatType,
                        const std::string& avatarUrl = "", int certificationLevel = 0);

class PinsStandin {
 public:
  enum class Answer { accept, refuse, fail };

  explicit PinsStandin(StandinService& service, ConversationsStandin* conversations = nullptr);

  void setPins(std::vector<nlohmann::json> pins);
  std::vector<nlohmann::json> pins() const;

  // How the next changes are answered. refuse: code 0 with `msg` ("" leaves "msg" out);
  // fail: status 500, no body.
  void answerPinChanges(Answer answer, const std::string& msg = "");
  void answerNoNotify(Answer answer, const std::string& msg = "");
  void answerRemove(Answer answer);
  // Told of every mute change the server accepts (to keep the chat's settings in step).
  void onNoNotify(std::function<void(const std::string& chatId, int noNotify)> changed);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
