/*
 * Keeps track of which side panel and sub panel of the chat information page are open, and holds
 * the registries through which other code supplies views, dialogs, the category picker and the
 * action handlers. The open panel is a key in a state provider, and the page turns that key into a
 * builder with chatInfoSideView. Registration has to come before lookup; a missing entry is
 * reported by null or false.
 */
#include "features/chat/chat_info_panels.h"

#include <map>

#include "core/state/container.h"

namespace chat {

// Holds the key of the open panel; "" means none is open.
const core::Provider<core::StateHolder<std::string>> chatInfoPanelProvider =
    core::stateProvider("chatInfoPanelProvider", std::string());
const core::Provider<core::StateHolder<std::string>> chatInfoSubPanelProvider =
    core::stateProvider("chatInfoSubPanelProvider", std::string());

namespace {

// A function-local static exists from its first use, so registering works even during static
// initialization.
std::map<std::string, ChatInfoSideViewBuilder>& sideViews() {
  static std::map<std::string, ChatInfoSideViewBuilder> views;
  return views;
}

std::map<std::string, ChatInfoDialogOpener>& infoDialogs() {
  static std::map<std::string, ChatInfoDialogOpener> dialogs;
  return dialogs;
}

}  // namespace

// Clears the sub panel first, so that none stays open under a different panel. With "a" open, key
// "a" closes it and key "b" replaces it.
void toggleChatInfoPanel(core::Container& container, const std::string& key) {
  container.get(chatInfoSubPanelProvider)->set("");
  auto panel = container.get(chatInfoPanelProvider);
  panel->set(panel->get() == key ? std::string() : key);
}

void toggleChatInfoSubPanel(core::Container& container, const std::string& key) {
  auto panel = container.get(chatInfoSubPanelProvider);
  panel->set(panel->get() == key ? std::string() : key);
}

// A new panel key must be added to this table: without an entry it maps to CT_UNKNOWN, and
// chatInfoSideView refuses it for group, bot and friend chats.
proto::ChatType chatTypeOfPanel(const std::string& key) {
  static const std::map<std::string, proto::ChatType> kinds = {
      {kPanelGroupBot, proto::CT_GROUP},        {kPanelSelectFriend, proto::CT_GROUP},
      {kPanelGroupMember, proto::CT_GROUP},     {kPanelGroupManager, proto::CT_GROUP},
      {kPanelGroupTransfer, proto::CT_GROUP},   {kPanelBotInstruction, proto::CT_GROUP},
      {kPanelGroupAdvanced, proto::CT_GROUP},   {kSubPanelSelectMember, proto::CT_GROUP},
      {kSubPanelSelectBot, proto::CT_GROUP},    {kPanelBotFollowers, proto::CT_BOT},
      {kPanelBotJoinGroup, proto::CT_BOT},      {kPanelRemarkSetting, proto::CT_P2P},
  };
  auto it = kinds.find(key);
  return it == kinds.end() ? proto::CT_UNKNOWN : it->second;
}

void registerChatInfoSideView(const std::string& key, ChatInfoSideViewBuilder build) {
  sideViews()[key] = std::move(build);
}

void unregisterChatInfoSideView(const std::string& key) { sideViews().erase(key); }

// Checks that the panel belongs to this type of chat, so a key left over from a group shows
// nothing in a bot's page. The pointer leads into the map: other registrations leave it valid, but
// unregistering this key does not.
const ChatInfoSideViewBuilder* chatInfoSideView(const std::string& key, proto::ChatType chatType) {
  if (key.empty() || chatTypeOfPanel(key) != chatType) return nullptr;
  auto it = sideViews().find(key);
  if (it == sideViews().end() || !it->second) return nullptr;
  return &it->second;
}

void registerChatInfoDialog(const std::string& key, ChatInfoDialogOpener open) {
  infoDialogs()[key] = std::move(open);
}

void unregisterChatInfoDialog(const std::string& key) { infoDialogs().erase(key); }

// True means that an opener was found and called, not that the user finished the dialog.
bool openChatInfoDialog(const std::string& key, core::Container& container, Gtk::Widget& context,
                        const ChatInfoDialogArgs& args) {
  auto it = infoDialogs().find(key);
  if (it == infoDialogs().end() || !it->second) return false;
  it->second(container, context, args);
  return true;
}

// Returned by reference so that the picker's owner can assign it; callers test for an empty slot
// before calling.
GroupCategoryPickerOpener& groupCategoryPickerSlot() {
  static GroupCategoryPickerOpener slot;
  return slot;
}

}  // namespace chat

#include "features/chat/chat_info_action_slots.h"

namespace chat {

// One table for the whole program: installChatInfoActions fills it, and its entries are empty
// until then.
ChatInfoActionSlots& chatInfoActionSlots() {
  static ChatInfoActionSlots slots;
  return slots;
}

}  // namespace chat
