// What the chat page takes from parts built later: the header search, the composer and its
// pop-ups, the bot board and LLM parameter panels, the multi-select bar, and the actions of
// the header and the risk strip. Each part fills its slot once at start-up; an empty slot
// shows nothing (a widget slot) or does nothing (an action slot). Widget slots answer a
// managed widget or null. Main loop only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"
#include "core/state/subscription.h"

namespace Gtk {
class Widget;
class Window;
}  // namespace Gtk

namespace core {
class Container;
}

namespace chat {

// The open chat as the pieces of the chat pane see it.
struct ChatRef {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string name;
  std::string avatarUrl;
};

struct ChatPageSlots {
  using WidgetOf = std::function<Gtk::Widget*(core::Container&, const ChatRef&)>;

  // Header search: the results view of the left pane; the debounced search and the clear.
  std::function<Gtk::Widget*(core::Container&)> headerSearchResults;
  std::function<void(core::Container&, const std::string& text)> searchDebounced;
  std::function<void(core::Container&)> clearHeaderSearch;

  // Files dropped onto the open chat (local paths); the composer sends them.
  std::function<void(core::Container&, const ChatRef&, const std::vector<std::string>& paths)>
      handleChatPageDrop;

  // The message area's elements and the bottom area.
  WidgetOf botBoardView;
  WidgetOf llmParamPanel;
  WidgetOf instructionPanel;
  WidgetOf mentionPopup;
  WidgetOf botMenuBar;
  WidgetOf composerInputArea;
  WidgetOf composerToolbar;
  WidgetOf multiSelectBar;

  // The LLM parameter panel's open flag (empty: open, as a new panel starts) and a watch of
  // the chat's parameters that calls back on every change.
  std::function<bool(core::Container&, const std::string& chatId)> llmPanelOpen;
  std::function<core::Subscription(core::Container&, const std::string& chatId,
                                   std::function<void()> changed)>
      watchLlmParams;

  // Header and strip actions.
  std::function<void(core::Container&, const ChatRef&, Gtk::Window* parent)> clearBotContext;
  std::function<void(core::Container&, const ChatRef&, Gtk::Window* parent)> botSettingsChooser;
  std::function<void(core::Container&, const ChatRef&, Gtk::Window* parent)> openGroupMounts;
  std::function<void(core::Container&, const ChatRef&, Gtk::Window* parent)> shareCard;
  std::function<void(core::Container&, const std::string& groupId)> openGroupLiveRooms;
  std::function<void(core::Container&, const ChatRef&, Gtk::Window* parent)> reportChat;

  // The page of the chat page's end drawer, built each time it opens for the chat open then
  // (an empty id when none); the community fills it with the group's posts.
  WidgetOf groupPostsDrawer;
};

ChatPageSlots& chatPageSlots();

// True while the left pane shows the header search results. One for the whole run: the
// sign-out reset leaves it alone.
extern const core::Provider<core::StateHolder<bool>> searchPanelOpenProvider;

// The open call rooms of a group (each a map of its fields), by group id; the calls
// feature fills it. A non-empty list shows the live indicator in the chat title.
using LiveRoomList = std::vector<std::map<std::string, std::string>>;
extern const core::FamilyProvider<core::StateHolder<LiveRoomList>> groupLiveRoomsProvider;

}  // namespace chat
