// The bot boards of a chat: the strips a bot pins above the message list. One holder per
// board key (a group's id, or a bot's id), shared by the push hub and the bots pages, which
// replace the state as a whole.
#pragma once

#include <string>
#include <vector>

#include "core/proto/realtime.pb.h"
#include "core/state/provider.h"

namespace app {

struct BotBoardState {
  std::vector<proto::BotBoardMessage> boards;
  bool expanded = true;
  int selectedIndex = 0;
  bool loading = false;
};

inline const core::FamilyProvider<core::StateHolder<BotBoardState>> botBoardProvider{
    "botBoardProvider", [](core::Container&, const std::string&) {
      return core::makeHolder<core::StateHolder<BotBoardState>>(BotBoardState{});
    }};

}  // namespace app
