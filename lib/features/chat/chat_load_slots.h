// The loads an opened chat starts that later features build: the composer fills the
// instructions, menus and LLM parameters, the bots feature the boards, calls the group's
// live rooms, voice messages the stop of playback. Each fills its slot once at start-up
// and starts its own work there (nothing is waited for); an empty slot does nothing. Tests
// fill them with fakes. Main loop only.
#pragma once

#include <functional>
#include <string>

#include "core/proto/enums.pb.h"

namespace core {
class Container;
}

namespace chat {

struct ChatLoadSlots {
  using ChatLoad =
      std::function<void(core::Container&, const std::string& chatId, proto::ChatType chatType)>;

  // Fills the chat's instruction and menu lists.
  ChatLoad loadInstructionsAndMenus;
  // Fills the chat's agent_cards::llmParamsProvider holder (groups and bots).
  ChatLoad loadLlmParams;
  // Fills the chat's app::botBoardProvider holder (groups and bots).
  ChatLoad loadBotBoards;
  // Fills the group's live-room list.
  std::function<void(core::Container&, const std::string& groupId)> loadGroupLiveRooms;
  // Stops the voice message that plays, if any.
  std::function<void(core::Container&)> stopVoicePlayback;
  // Reloads the chat's instruction list only (the chat information page, when it opens and
  // when the shown chat changes).
  ChatLoad loadInstructions;
};

ChatLoadSlots& chatLoadSlots();

}  // namespace chat
