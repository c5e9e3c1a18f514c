// The stand-in's bot console lists: a bot's instructions as JSON (v1/instruction/web-list,
// sort-change, edit, create on the chat API host) and its quick menu (v1/menu/list,
// sort-change, delete, create, edit on the web API host, under "web/"). They edit the very
// lists that the composer's Protocol Buffers endpoints answer with (ComposerListsStandin),
// so a change shows in the bot's chat; a hidden instruction leaves the composer's list.
// Tests script failures per endpoint and read what arrived through the service. The state
// lives as long as the handlers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/standin_composer_lists.h"

namespace standin {

class StandinService;

inline constexpr char kInstructionWebListEndpoint[] = "v1/instruction/web-list";
inline constexpr char kInstructionSortEndpoint[] = "v1/instruction/sort-change";
inline constexpr char kInstructionEditEndpoint[] = "v1/instruction/edit";
inline constexpr char kInstructionCreateEndpoint[] = "v1/instruction/create";
inline constexpr char kMenuWebListEndpoint[] = "web/v1/menu/list";
inline constexpr char kMenuSortEndpoint[] = "web/v1/menu/sort-change";
inline constexpr char kMenuDeleteEndpoint[] = "web/v1/menu/delete";
inline constexpr char kMenuCreateEndpoint[] = "web/v1/menu/create";
inline constexpr char kMenuEditEndpoint[] = "web/v1/menu/edit";

class BotConsoleListsStandin {
 public:
  BotConsoleListsStandin(StandinService& service, ComposerListsStandin::BotLists lists);

  // While set, `endpoint` (one of the constants above) answers {"code": code}, with "msg"
  // only when `msg` is not empty.
  void failWithCode(const std::string& endpoint, int code, const std::string& msg = "");
  // While set, `endpoint` answers with this status and body (500 and "": no answer at all).
  void failWithBody(const std::string& endpoint, int status, const std::string& body);
  void clearFailures();
  // Answers of `endpoint` are held this long.
  void setDelay(const std::string& endpoint, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
