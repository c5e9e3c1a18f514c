/*
 * Builds the main panel of the chat information page from one InfoPageView. addInfoSections picks
 * the section builders by chat type; each fills a section with rows and packs it at the end of the
 * panel, and addInfoButtons does the same for the buttons. Taps and switch changes come from small
 * factories that copy the ids and texts and keep only the addresses of the container and the page.
 * The callbacks can therefore run after the view is gone, but not after those two. Operations on
 * the chat go through chatInfoActionSlots(), read when the user acts; an empty slot does nothing.
 */
#include "features/chat/views/chat_info_sections.h"

#include <gtkmm.h>

#include "core/log/log.h"
#include "core/state/container.h"
#include "features/chat/chat_info_action_slots.h"
#include "features/chat/chat_info_labels.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/views/chat_info_rows.h"

namespace chat {

namespace {

constexpr int kBotNameWidth = 120;
constexpr int kVipBadgeWidth = 25;
constexpr int kVipBadgeHeight = 14;
constexpr int kInfoButtonGap = 10;

// Gathers what a dialog needs while the view still exists. Without a conversation row the name is
// an empty string, so the row is never dereferenced when null.
ChatInfoDialogArgs dialogArgs(const InfoPageView& view) {
  return {view.chatId, view.chatType, view.row ? view.row->conversationName : std::string(),
          view.info.msgTypeLimit};
}

// The returned callback holds `key` as a bare pointer, so the text must outlive the row; callers
// here pass the kDialog constants, not temporary strings. The arguments are copied when the row is
// built, so a tap opens the dialog with the type limit and name of that moment.
std::function<void()> dialogTap(const InfoPageView& view, const char* key) {
  core::Container* container = &view.container;
  Gtk::Widget* page = &view.page;
  ChatInfoDialogArgs args = dialogArgs(view);
  return [container, page, key, args] { openChatInfoDialog(key, *container, *page, args); };
}

// Keeps `key` by pointer as dialogTap does, so it too needs a lasting constant. Only the container
// is captured, since opening a panel takes no page and no arguments.
std::function<void()> panelTap(const InfoPageView& view, const char* key) {
  core::Container* container = &view.container;
  return [container, key] { toggleChatInfoPanel(*container, key); };
}

// The callback receives the position the user asked for and hands it on with `which`, so one
// setSwitch handler serves all the switches of the page.
std::function<void(bool)> switchChange(const InfoPageView& view, ChatInfoSwitch which) {
  core::Container* container = &view.container;
  Gtk::Widget* page = &view.page;
  std::string chatId = view.chatId;
  return [container, page, chatId, which](bool on) {
    // Binding by reference avoids copying the std::function. The lookup happens at each change, so
    // a handler installed after the page was built still takes effect.
    if (auto& set = chatInfoActionSlots().setSwitch) set(*container, *page, chatId, which, on);
  };
}

// In this code `action` is always the confirmation question, such as "确认解散", not the name of an
// operation; which operation runs is decided by the slot in buttonTap.
ChatInfoTarget targetOf(const InfoPageView& view, std::string action) {
  return {view.chatId, view.chatType, view.row ? view.row->conversationName : std::string(),
          std::move(action)};
}

// `slot` is a pointer to a member: it names a field of ChatInfoActionSlots without reading it.
// With &ChatInfoActionSlots::leaveBoard, for example, a click reads
// chatInfoActionSlots().leaveBoard at that moment and calls it with the target built here.
std::function<void()> buttonTap(const InfoPageView& view, ChatInfoActionSlots::Button ChatInfoActionSlots::*slot,
                                std::string action) {
  core::Container* container = &view.container;
  Gtk::Widget* page = &view.page;
  ChatInfoTarget target = targetOf(view, std::move(action));
  return [container, page, slot, target] {
    if (auto& run = chatInfoActionSlots().*slot) run(*container, *page, target);
  };
}

// Friend chats only. An empty name or phone number gets no row, but the row that opens the remark
// settings is added in any case, so the section always has at least one row.
void addRemarkSection(Gtk::Box& panel, const InfoPageView& view) {
  auto* section = infoSection("备注");
  const ChatInfo& info = view.info;
  if (!info.remarkName.empty()) {
    addInfoRow(*section, *infoRow({.title = "备注名", .end = infoValue(info.remarkName)}));
  }
  if (!info.remarkPhone.empty()) {
    addInfoRow(*section, *infoRow({.title = "手机号", .end = infoValue(info.remarkPhone)}));
  }
  // A list that parses but is empty adds no rows and logs nothing. Only a text that cannot be read
  // as a list takes the else branch, and even then the rest of the section is built.
  if (auto rows = remarkOtherRows(info.remarkOther)) {
    for (const auto& [key, value] : *rows) {
      addInfoRow(*section, *infoRow({.title = key, .end = infoValue(value)}));
    }
  } else {
    // Logs the chat id but not the remark itself, which is the user's own text.
    core::appLog("[chat info] remarkOther of " + view.chatId + " is not a list of key/value");
  }
  addInfoRow(*section, *infoRow({.title = "设置备注",
                                 .arrow = true,
                                 .onTap = panelTap(view, kPanelRemarkSetting)}));
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// Rows appear in the order they are added. That is why the owner and manager checks are repeated
// between the common rows instead of being gathered into one block: merging them would reorder the
// page.
void addGroupInfoSection(Gtk::Box& panel, const InfoPageView& view) {
  const ChatInfo& info = view.info;
  const bool owner = isChatOwner(info);
  const bool manager = isChatOwnerOrAdmin(info);
  auto* section = infoSection("群聊信息");

  // The owner gets a plain value with an arrow, and the whole row is the tap target. Other members
  // get the linkified text instead and no row tap, so only the links in it react.
  if (owner) {
    core::Container* container = &view.container;
    Gtk::Widget* page = &view.page;
    std::string chatId = view.chatId;
    addInfoRow(*section, *infoRow({.title = "分类",
                                   .end = infoValue(categoryText(info)),
                                   .arrow = true,
                                   .onTap = [container, page, chatId] {
                                     // Written out here because the changeCategory slot takes a
                                     // chat id, not the target that buttonTap passes.
                                     if (auto& pick = chatInfoActionSlots().changeCategory) {
                                       pick(*container, *page, chatId);
                                     }
                                   }}));
  } else {
    addInfoRow(*section, *infoRow({.title = "分类", .end = infoLinkText(categoryText(info))}));
  }
  addInfoRow(*section, *infoRow({.title = "我的群昵称",
                                 .end = infoValue(info.myGroupNickname),
                                 .arrow = true,
                                 .onTap = dialogTap(view, kDialogGroupNickname)}));
  addInfoRow(*section, *infoRow({.title = "群成员列表",
                                 .arrow = true,
                                 .onTap = panelTap(view, kPanelGroupMember)}));
  if (manager) {
    addInfoRow(*section, *infoRow({.title = "管理员列表",
                                   .arrow = true,
                                   .onTap = panelTap(view, kPanelGroupManager)}));
    addInfoRow(*section, *infoRow({.title = "邀请好友进群",
                                   .arrow = true,
                                   .onTap = panelTap(view, kPanelSelectFriend)}));
    addInfoRow(*section, *infoRow({.title = "消息类型限制",
                                   .subtitle = "请选择允许发送的消息类型",
                                   .arrow = true,
                                   .onTap = dialogTap(view, kDialogMsgTypeLimit)}));
  }
  addInfoRow(*section, *infoRow({.title = "标签组设置",
                                 .arrow = true,
                                 .onTap = dialogTap(view, kDialogGroupTags)}));
  // These switches are passed as enabled without a further check, because members who are not
  // managers do not get the rows at all. Only the value 1 counts as on; 0 or another number shows
  // the switch off.
  if (manager) {
    addInfoRow(*section,
               *infoRow({.title = "进群免审核",
                         .subtitle = "开启后直接进群，不需要管理员审核",
                         .end = infoSwitch(info.alwaysAgree == 1, true,
                                           switchChange(view, ChatInfoSwitch::groupAlwaysAgree))}));
    addInfoRow(*section,
               *infoRow({.title = "历史消息",
                         .subtitle = "开启后新成员可以查看进群前的历史消息",
                         .end = infoSwitch(info.readHistory == 1, true,
                                           switchChange(view, ChatInfoSwitch::groupReadHistory))}));
  }
  // Members see whether the group is private, but only the owner can change it: for an admin or a
  // plain member the switch is shown and not sensitive.
  addInfoRow(*section,
             *infoRow({.title = "私有",
                       .subtitle = "设置为私有后只能通过邀请进群",
                       .end = infoSwitch(info.private_ == 1, owner,
                                         switchChange(view, ChatInfoSwitch::groupPrivate))}));
  if (manager) {
    // isRecommend may be absent from the record; value_or(0) then shows the switch off.
    addInfoRow(*section,
               *infoRow({.title = "允许加入群推荐",
                         .subtitle = "是否允许在推荐页面显示该群聊",
                         .end = infoSwitch(info.isRecommend.value_or(0) == 1, true,
                                           switchChange(view, ChatInfoSwitch::groupRecommend))}));
  }
  // Everyone sees the keyword, while the arrow and the tap both depend on `owner` and must stay in
  // step. For others the nullptr becomes an empty std::function, which leaves the row without a
  // tap.
  addInfoRow(*section,
             *infoRow({.title = "进群口令",
                       .subtitle = "搜索进群口令即可找到该群",
                       .titleBadge = infoAssetImage(kInfoVipAsset, kVipBadgeWidth, kVipBadgeHeight),
                       .end = infoValue(keywordText(info.keyword)),
                       .arrow = owner,
                       .onTap = owner ? dialogTap(view, kDialogGroupKeyword) : nullptr}));
  if (owner) {
    addInfoRow(*section, *infoRow({.title = "自动删除消息",
                                   .subtitle = "设置自动删除消息时间",
                                   .end = infoValue(autoDeleteLabel(info.autoDeleteMessage)),
                                   .arrow = true,
                                   .onTap = dialogTap(view, kDialogAutoDelete)}));
  }
  if (manager) {
    addInfoRow(*section, *infoRow({.title = "高级管理",
                                   .arrow = true,
                                   .onTap = panelTap(view, kPanelGroupAdvanced)}));
  }
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// Users who do not own the bot get just the name row, cut at kBotNameWidth. The switches need no
// sensitivity check of their own, since the whole block is built for the owner only.
void addBotInfoSection(Gtk::Box& panel, const InfoPageView& view) {
  const ChatInfo& info = view.info;
  const bool owner = isChatOwner(info);
  auto* section = infoSection("机器人信息");
  addInfoRow(*section, *infoRow({.title = "机器人名称", .end = infoValue(info.name, kBotNameWidth)}));
  if (owner) {
    addInfoRow(*section,
               *infoRow({.title = "自动进群",
                         .subtitle = "开启后有群邀请机器人时直接进群",
                         .end = infoSwitch(info.alwaysAgree == 1, true,
                                           switchChange(view, ChatInfoSwitch::botAlwaysAgree))}));
    addInfoRow(*section,
               *infoRow({.title = "限制进群",
                         .subtitle = "开启后将不会进入群聊",
                         .end = infoSwitch(info.groupLimit == 1, true,
                                           switchChange(view, ChatInfoSwitch::botGroupLimit))}));
    addInfoRow(*section,
               *infoRow({.title = "私有",
                         .subtitle = "开启仅有自己能看到和使用该机器人",
                         .end = infoSwitch(info.private_ == 1, true,
                                           switchChange(view, ChatInfoSwitch::botPrivate))}));
  }
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// Makes no role check itself: addInfoSections calls it only for the bot's owner, and a new caller
// has to do the same.
void addBotRelatedSection(Gtk::Box& panel, const InfoPageView& view) {
  auto* section = infoSection("机器人相关");
  addInfoRow(*section, *infoRow({.title = "使用者列表",
                                 .arrow = true,
                                 .onTap = panelTap(view, kPanelBotFollowers)}));
  addInfoRow(*section, *infoRow({.title = "群列表",
                                 .arrow = true,
                                 .onTap = panelTap(view, kPanelBotJoinGroup)}));
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// The bots inside a group, as opposed to the sections for a chat with a bot. Members can open the
// list; managing instructions is left to the owner, and admins do not get that row.
void addGroupBotsSection(Gtk::Box& panel, const InfoPageView& view) {
  auto* section = infoSection("机器人");
  addInfoRow(*section, *infoRow({.title = "机器人列表",
                                 .arrow = true,
                                 .onTap = panelTap(view, kPanelGroupBot)}));
  if (isChatOwner(view.info)) {
    addInfoRow(*section, *infoRow({.title = "机器人指令管理",
                                   .arrow = true,
                                   .onTap = panelTap(view, kPanelBotInstruction)}));
  }
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

}  // namespace

// The cases mirror deleteConfirmText, so a chat type added to one needs its case in the other, or
// the button and its question will disagree.
std::string deleteButtonText(proto::ChatType type) {
  switch (type) {
    case proto::CT_P2P:
      return "删除好友";
    case proto::CT_GROUP:
      return "退出群";
    case proto::CT_BOT:
      return "删除机器人";
    default:
      return "离开";
  }
}

std::string deleteConfirmText(proto::ChatType type) {
  switch (type) {
    case proto::CT_P2P:
      return "确认删除好友";
    case proto::CT_GROUP:
      return "确认退出群聊";
    case proto::CT_BOT:
      return "确认删除机器人";
    default:
      return "确认删除";
  }
}

// Tests isStop exactly as the button label in addInfoButtons does, so "恢复机器人" always asks "确认恢复".
std::string stopConfirmText(const ChatInfo& info) {
  return info.isStop == 1 ? "确认恢复" : "确认停用";
}

// A chat that is not a group is treated as a bot here, both in the title and in the role check.
// Group owners and admins may edit the introduction; for a bot only the owner may.
void addIntroductionSection(Gtk::Box& panel, const InfoPageView& view) {
  const ChatInfo& info = view.info;
  const bool group = view.chatType == proto::CT_GROUP;
  auto* section = infoSection(group ? "群聊简介" : "机器人简介");
  const bool editable = group ? isChatOwnerOrAdmin(info) : isChatOwner(info);
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  line->get_style_context()->add_class("chat-info-row");
  auto* text = infoLinkText(info.introduction);
  line->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  if (!editable) {
    section->pack_start(*line, Gtk::PACK_SHRINK);
    panel.pack_start(*section, Gtk::PACK_SHRINK);
    return;
  }
  // Links keep their own taps: the row takes only the clicks the text lets through.
  text->set_selectable(false);
  auto* arrow = infoAssetImage(kInfoArrowAsset, 14, 14);
  arrow->set_valign(Gtk::ALIGN_CENTER);
  line->pack_start(*arrow, Gtk::PACK_SHRINK);
  // A Gtk::Box has no window of its own and receives no button events, so the line is wrapped in
  // an event box to make it tappable.
  auto* box = Gtk::make_managed<Gtk::EventBox>();
  box->add(*line);
  box->get_style_context()->add_class("chat-info-intro");
  auto open = dialogTap(view, kDialogGroupText);
  box->signal_button_release_event().connect([open](GdkEventButton* event) {
    // Only the primary button opens the dialog. Returning false lets other clicks travel on to the
    // parent widgets, while true below ends the handling of this one.
    if (event->button != 1) return false;
    open();
    return true;
  });
  // The event box has no label that assistive tools could read, so it takes the section's title as
  // its name.
  if (auto atk = box->get_accessible()) atk->set_name(group ? "群聊简介" : "机器人简介");
  section->pack_start(*box, Gtk::PACK_SHRINK);
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// Shared by all chat types; only the block list row is limited to friend chats.
void addConversationSection(Gtk::Box& panel, const InfoPageView& view) {
  const ChatInfo& info = view.info;
  auto* section = infoSection("聊天会话");
  addInfoRow(*section, *infoRow({.title = "消息免打扰",
                                 .subtitle = "开启后仅提醒@我的消息",
                                 .end = infoSwitch(info.noNotify == 1, true,
                                                   switchChange(view, ChatInfoSwitch::mute))}));
  addInfoRow(*section, *infoRow({.title = "置顶会话",
                                 .subtitle = "将该会话设置为置顶",
                                 .end = infoSwitch(info.isSticky == 1, true,
                                                   switchChange(view, ChatInfoSwitch::pin))}));
  // This row has neither arrow nor switch; the tap goes to the clearHistory slot, with the long
  // text as its confirmation question.
  addInfoRow(*section,
             *infoRow({.title = "清空聊天记录",
                       .subtitle = "将该会话中的聊天记录清空",
                       .onTap = buttonTap(view, &ChatInfoActionSlots::clearHistory,
                                          "是否清空此会话中的所有消息？注意此操作不可逆，请谨慎操作")}));
  if (view.chatType == proto::CT_P2P) {
    addInfoRow(*section, *infoRow({.title = "加入黑名单",
                                   .subtitle = "加入后将不再收到对方的消息通知",
                                   .end = infoSwitch(info.blackList == 1, true,
                                                     switchChange(view, ChatInfoSwitch::blackList))}));
  }
  panel.pack_start(*section, Gtk::PACK_SHRINK);
}

// A group gets introduction, group information, bots and conversation; a bot gets introduction,
// bot information, the related lists for its owner, and conversation. An unknown type falls
// through to the conversation section alone.
void addInfoSections(Gtk::Box& panel, const InfoPageView& view) {
  if (view.chatType == proto::CT_P2P) {
    addRemarkSection(panel, view);
    addConversationSection(panel, view);
    return;
  }
  if (view.chatType == proto::CT_GROUP || view.chatType == proto::CT_BOT) {
    addIntroductionSection(panel, view);
    if (view.chatType == proto::CT_GROUP) addGroupInfoSection(panel, view);
    if (view.chatType == proto::CT_BOT) {
      addBotInfoSection(panel, view);
      if (isChatOwner(view.info)) addBotRelatedSection(panel, view);
    }
    if (view.chatType == proto::CT_GROUP) addGroupBotsSection(panel, view);
  }
  addConversationSection(panel, view);
}

// Each button has its own condition. A group owner sees dismiss, plus leaving the community if
// there is one; a group member sees leave and report; a bot's owner sees stop or restore and
// delete; a friend chat shows delete and report.
void addInfoButtons(Gtk::Box& panel, const InfoPageView& view) {
  const ChatInfo& info = view.info;
  const bool owner = isChatOwner(info);
  const bool group = view.chatType == proto::CT_GROUP;
  const bool bot = view.chatType == proto::CT_BOT;
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kInfoButtonGap);
  buttons->set_margin_top(16);
  buttons->set_margin_bottom(16);
  // A missing baId and a baId of 0 both mean that the group belongs to no community, so the button
  // is left out.
  if (owner && group && info.baId.value_or(0) != 0) {
    buttons->pack_start(
        *infoButton("退出社区", buttonTap(view, &ChatInfoActionSlots::leaveBoard, "确认退出")),
        Gtk::PACK_SHRINK);
  }
  if (owner && group) {
    buttons->pack_start(
        *infoButton("解散群聊", buttonTap(view, &ChatInfoActionSlots::dismissGroup, "确认解散")),
        Gtk::PACK_SHRINK);
  }
  if (owner && bot) {
    buttons->pack_start(
        *infoButton(info.isStop == 1 ? "恢复机器人" : "停用机器人",
                    buttonTap(view, &ChatInfoActionSlots::stopOrRestore, stopConfirmText(info))),
        Gtk::PACK_SHRINK);
  }
  // A group's owner is not offered leaving, only dismissing the group above.
  if (!(group && owner)) {
    buttons->pack_start(*infoButton(deleteButtonText(view.chatType),
                                    buttonTap(view, &ChatInfoActionSlots::deleteOrLeave,
                                              deleteConfirmText(view.chatType))),
                        Gtk::PACK_SHRINK);
  }
  // Owners are not offered to report their own group or bot. Friend chats are named separately so
  // that the button shows there whatever the owner check says.
  if (view.chatType == proto::CT_P2P || !owner) {
    core::Container* container = &view.container;
    Gtk::Widget* page = &view.page;
    ChatInfoDialogArgs args = dialogArgs(view);
    buttons->pack_start(*infoTextButton("举报",
                                        [container, page, args] {
                                          openChatInfoDialog(kDialogReportChat, *container, *page,
                                                             args);
                                        }),
                        Gtk::PACK_SHRINK);
  }
  panel.pack_start(*buttons, Gtk::PACK_SHRINK);
}

}  // namespace chat
