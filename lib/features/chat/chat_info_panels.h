// The views beside the chat information page and the dialogs its rows open.
//
// Two global text keys name the views: chatInfoPanelProvider the first-level view (left of
// the main panel), chatInfoSubPanelProvider the second-level view (left of the first). They
// survive closing the drawer and opening another chat. The group, bot and contact features
// register their views and dialogs here from their own install.cc:
//
//   chat::registerChatInfoSideView(chat::kPanelGroupMember,
//       [](core::Container& c, const chat::ChatInfoSideArgs& a) -> Gtk::Widget* {
//         return Gtk::make_managed<groups::GroupMemberListPage>(c, a.conversation);
//       });
//   chat::registerChatInfoDialog(chat::kDialogGroupNickname,
//       [](core::Container& c, Gtk::Widget& context, const chat::ChatInfoDialogArgs& a) {
//         groups::showGroupNicknameDialog(context, a.chatId);
//       });
//
// A key nothing registered shows nothing and does not widen the drawer; neither does a key
// whose view belongs to another chat type (group views outside groups, bot views outside bot
// chats, the remark editor outside one-to-one chats): it waits for the next chat of its
// type. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/proto/enums.pb.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace chat {

// First-level keys.
inline constexpr char kPanelGroupBot[] = "groupBot";
inline constexpr char kPanelSelectFriend[] = "selectFriend";
inline constexpr char kPanelGroupMember[] = "groupMember";
inline constexpr char kPanelGroupManager[] = "groupManager";
inline constexpr char kPanelGroupTransfer[] = "groupTransfer";
inline constexpr char kPanelBotFollowers[] = "botFollowers";
inline constexpr char kPanelBotJoinGroup[] = "botJoinGroup";
inline constexpr char kPanelRemarkSetting[] = "remarkSetting";
inline constexpr char kPanelBotInstruction[] = "botInstruction";
inline constexpr char kPanelGroupAdvanced[] = "groupAdvanced";
// Second-level keys.
inline constexpr char kSubPanelSelectMember[] = "selectMember";
inline constexpr char kSubPanelSelectBot[] = "selectBot";

// The dialogs of the page's rows.
inline constexpr char kDialogGroupNickname[] = "GroupNicknameDialog";
inline constexpr char kDialogGroupText[] = "GroupTextSettingDialog";
inline constexpr char kDialogGroupKeyword[] = "GroupKeywordDialog";
inline constexpr char kDialogAutoDelete[] = "AutoDeleteSettingDialog";
inline constexpr char kDialogMsgTypeLimit[] = "MsgTypeLimitDialog";
inline constexpr char kDialogGroupTags[] = "GroupTagListPage";
inline constexpr char kDialogReportChat[] = "ReportChatDialog";

extern const core::Provider<core::StateHolder<std::string>> chatInfoPanelProvider;
extern const core::Provider<core::StateHolder<std::string>> chatInfoSubPanelProvider;

// A row's toggle: empties the second-level key, then writes `key` into the first-level one,
// or empties it when it already holds `key`.
void toggleChatInfoPanel(core::Container& container, const std::string& key);
// The same for the second-level key (the first-level key is left alone).
void toggleChatInfoSubPanel(core::Container& container, const std::string& key);

// The chat type a key's view belongs to (CT_UNKNOWN for a key of no known view).
proto::ChatType chatTypeOfPanel(const std::string& key);

// What a side view is given: the open chat's row (the remark editor and the advanced
// settings read only its chat id).
struct ChatInfoSideArgs {
  conversations::ConversationRow conversation;
  std::string chatId;
};
// Answers a managed widget, or null for nothing.
using ChatInfoSideViewBuilder =
    std::function<Gtk::Widget*(core::Container&, const ChatInfoSideArgs&)>;

// Registering a key again replaces its builder (tests register fakes).
void registerChatInfoSideView(const std::string& key, ChatInfoSideViewBuilder build);
void unregisterChatInfoSideView(const std::string& key);
// The builder of `key` when its view may show for a chat of `chatType`, else null.
const ChatInfoSideViewBuilder* chatInfoSideView(const std::string& key, proto::ChatType chatType);

struct ChatInfoDialogArgs {
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  std::string conversationName;
  std::string msgTypeLimit;
};
using ChatInfoDialogOpener =
    std::function<void(core::Container&, Gtk::Widget& context, const ChatInfoDialogArgs&)>;

void registerChatInfoDialog(const std::string& key, ChatInfoDialogOpener open);
void unregisterChatInfoDialog(const std::string& key);
// False when nothing is registered under `key` (nothing opens).
bool openChatInfoDialog(const std::string& key, core::Container& container, Gtk::Widget& context,
                        const ChatInfoDialogArgs& args);

// The group category picker answers the text ("category-sub-item") and the sub-item's id.
using GroupCategoryPicked = std::function<void(const std::string& category, std::int64_t id)>;
using GroupCategoryPickerOpener =
    std::function<void(core::Container&, Gtk::Widget& context, GroupCategoryPicked picked)>;
// Filled by the groups feature; empty: the row opens nothing.
GroupCategoryPickerOpener& groupCategoryPickerSlot();

}  // namespace chat
