// The records behind standin::ChatInfoStandin, shared with the stand-in's chat information
// actions so that their answers follow the changes.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_chat_info.h"

namespace standin {

struct InfoKindState {
  int code = proto::CS_SUCCESS;
  std::string message;
  bool offline = false;
  std::chrono::milliseconds delay{0};
  std::vector<std::string> asked;
};

struct ChatInfoStandin::State {
  std::map<std::string, proto::User2> users;
  std::map<std::string, proto::Bot> bots;
  std::map<std::string, proto::Group> groups;
  std::array<InfoKindState, 3> kinds;

  InfoKindState& of(InfoKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
};

}  // namespace standin
