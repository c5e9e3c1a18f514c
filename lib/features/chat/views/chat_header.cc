/*
 * Builds the header of a chat from its ChatRef and ChatInfo. Values are read once while building
 * and nothing here listens, so a later change shows only in a newly built header.
 * chatHeaderActions decides which actions the chat gets and returns them as texts; buildChatHeader
 * turns each text into a button beside the title block. Apart from the more button, which opens
 * the home frame's drawer, a click on an action runs a callback held in chatPageSlots and does
 * nothing while that slot is empty.
 */
#include "features/chat/views/chat_header.h"

#include <gtkmm.h>

#include <functional>

#include "app/home/home_frame.h"
#include "app/home/home_keys.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_page_slots.h"
#include "ui/theme/assets.h"

namespace chat {

namespace {

constexpr int kHeaderHeight = 54;
constexpr int kActionIconSize = 20;
constexpr int kShareIconSize = 17;
constexpr int kLiveIconSize = 16;
constexpr int kTitleSpacing = 6;
constexpr int kActionSpacing = 4;
constexpr char kBotSettingsAsset[] = "images/remixIcon/chat-big-model.svg";

// Each text is the accessible name of its button and also the key by which buildChatHeader
// recognises what chatHeaderActions returned, so both functions have to use these constants.
constexpr char kClearContext[] = "清除上下文";
constexpr char kBotSettings[] = "机器人设置";
constexpr char kMounts[] = "群文件挂载";
constexpr char kShare[] = "分享";
constexpr char kMore[] = "更多";

bool isBot(const ChatRef& chat) { return chat.chatType == proto::CT_BOT; }
bool isGroup(const ChatRef& chat) { return chat.chatType == proto::CT_GROUP; }

Gtk::Label* badge(const std::string& text, const char* kind) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->get_style_context()->add_class("chat-badge");
  l->get_style_context()->add_class(kind);
  l->set_valign(Gtk::ALIGN_CENTER);
  return l;
}

// Null when the topmost ancestor is not a window, as for a widget not yet placed in one:
// get_toplevel then returns the widget itself or its outermost box, and the cast fails.
Gtk::Window* windowOf(Gtk::Widget* widget) {
  return dynamic_cast<Gtk::Window*>(widget->get_toplevel());
}

using WindowAction = std::function<void(core::Container&, const ChatRef&, Gtk::Window*)>;

// The window is looked up at the click, not when the button is built, because the button has no
// window around it at that time. A slot can still receive a null window.
void runWindowSlot(const WindowAction& slot, core::Container& container, const ChatRef& chat,
                   Gtk::Widget* from) {
  if (slot) slot(container, chat, windowOf(from));
}

Gtk::Button* botSettingsButton() {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("chat-header-button");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* image = Gtk::make_managed<Gtk::Image>();
  // A missing file and an image that cannot be decoded both throw a Glib::Error; the themed icon
  // then takes the same 20 pixels, so the header keeps its layout.
  try {
    image->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kBotSettingsAsset), kActionIconSize,
                                             kActionIconSize, true));
  } catch (const Glib::Error&) {
    image->set_from_icon_name("emblem-system-symbolic", Gtk::ICON_SIZE_BUTTON);
    image->set_pixel_size(kActionIconSize);
  }
  button->add(*image);
  if (auto atk = button->get_accessible()) atk->set_name(kBotSettings);
  return button;
}

}  // namespace

Gtk::Button* makeIconButton(const std::string& iconName, int pixelSize, const std::string& name,
                            const std::string& tooltip) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("chat-header-button");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(iconName, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(pixelSize);
  button->add(*image);
  if (!tooltip.empty()) button->set_tooltip_text(tooltip);
  // The button carries no text, so assistive technology has nothing but this name to read out.
  if (auto atk = button->get_accessible()) atk->set_name(name);
  return button;
}

std::string chatTitleText(const ChatRef& chat, const ChatInfo& info) {
  // A remark set on a group or a bot is ignored here.
  if (chat.chatType == proto::CT_P2P && !info.remarkName.empty()) return info.remarkName;
  // The name in the ChatRef stands in while the information has none: with info.name empty and
  // chat.name "Team" the title is "Team".
  return info.name.empty() ? chat.name : info.name;
}

// The order of the pushes is the order on screen. A big-model bot created by the current user gets
// clear context, settings, share, more; a group gets mounts, share, more; a one-to-one chat gets
// more alone.
std::vector<std::string> chatHeaderActions(const ChatRef& chat, const ChatInfo& info) {
  // A notice bot leaves before the other tests, so it has no share button even though it is a bot.
  // An unset bot type counts as normal.
  if (isBot(chat) && info.botType.value_or(proto::BOT_TYPE_NORMAL) == proto::BOT_TYPE_NOTICE) {
    return {kMore};
  }
  std::vector<std::string> actions;
  if (isBot(chat) && info.isBigModel == 1) actions.push_back(kClearContext);
  // Without the empty test, a bot with no recorded creator would match a current user whose id is
  // empty too.
  if (isBot(chat) && !info.createBy.empty() && info.createBy == core::currentUser.userid()) {
    actions.push_back(kBotSettings);
  }
  if (isGroup(chat)) actions.push_back(kMounts);
  if (isBot(chat) || isGroup(chat)) actions.push_back(kShare);
  actions.push_back(kMore);
  return actions;
}

Gtk::Widget* buildChatTitle(core::Container& container, const ChatRef& chat, const ChatInfo& info) {
  auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  block->set_valign(Gtk::ALIGN_CENTER);
  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTitleSpacing);
  auto* name = Gtk::make_managed<Gtk::Label>(chatTitleText(chat, info));
  name->get_style_context()->add_class("chat-title-name");
  // Lets the label shrink below its text, so that a long name gives way to the badges and the
  // action buttons instead of widening the pane.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_xalign(0);
  first->pack_start(*name, Gtk::PACK_SHRINK);

  // The rooms are read once, with no subscription; whoever shows the header has to build it again
  // when they change.
  if (isGroup(chat) && !container.get(groupLiveRoomsProvider, chat.chatId)->get().empty()) {
    auto* live = makeIconButton("call-start-symbolic", kLiveIconSize, "通话房间");
    live->get_style_context()->add_class("chat-live-indicator");
    // The id is copied because the chat reference may be gone by the time of the click; the
    // container is held by reference and must outlive the button.
    live->signal_clicked().connect([&container, id = chat.chatId] {
      if (auto& slot = chatPageSlots().openGroupLiveRooms) slot(container, id);
    });
    first->pack_start(*live, Gtk::PACK_SHRINK);
  }
  if (isBot(chat) && info.isStop != 0) {
    first->pack_start(*badge("停用", "chat-badge-stop"), Gtk::PACK_SHRINK);
  }
  if (isBot(chat) && info.delFlag != 0) {
    first->pack_start(*badge("已删除", "chat-badge-deleted"), Gtk::PACK_SHRINK);
  }
  block->pack_start(*first, Gtk::PACK_SHRINK);

  // One-to-one chats keep a single line. A group with headcount 12 reads "成员12", a bot with 30
  // reads "用户数30" followed by the Bot badge.
  if (isGroup(chat) || isBot(chat)) {
    auto* second = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kTitleSpacing);
    const std::string count = std::to_string(info.headcount);
    auto* sub = Gtk::make_managed<Gtk::Label>((isGroup(chat) ? "成员" : "用户数") + count);
    sub->get_style_context()->add_class("chat-title-sub");
    sub->set_xalign(0);
    second->pack_start(*sub, Gtk::PACK_SHRINK);
    if (isBot(chat)) {
      auto* bot = Gtk::make_managed<Gtk::Label>("Bot");
      bot->get_style_context()->add_class("chat-badge-bot");
      bot->set_valign(Gtk::ALIGN_CENTER);
      second->pack_start(*bot, Gtk::PACK_SHRINK);
    }
    block->pack_start(*second, Gtk::PACK_SHRINK);
  }
  return block;
}

Gtk::Widget* buildChatHeader(core::Container& container, const ChatRef& chat,
                             const ChatInfo& info) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header->get_style_context()->add_class("chat-header");
  header->set_size_request(-1, kHeaderHeight);
  header->pack_start(*buildChatTitle(container, chat, info), Gtk::PACK_EXPAND_WIDGET);

  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kActionSpacing);
  actions->set_valign(Gtk::ALIGN_CENTER);
  auto& slots = chatPageSlots();
  for (const std::string& action : chatHeaderActions(chat, info)) {
    Gtk::Button* button = nullptr;
    if (action == kClearContext) {
      button =
          makeIconButton("edit-clear-all-symbolic", kActionIconSize, kClearContext, kClearContext);
      // The chat is copied into the handler while slots stays a reference, so a callback installed
      // after the header was built is still found at the click.
      button->signal_clicked().connect([&container, chat, button, &slots] {
        runWindowSlot(slots.clearBotContext, container, chat, button);
      });
    } else if (action == kBotSettings) {
      button = botSettingsButton();
      button->signal_clicked().connect([&container, chat, button, &slots] {
        runWindowSlot(slots.botSettingsChooser, container, chat, button);
      });
    } else if (action == kMounts) {
      button = makeIconButton("folder-remote-symbolic", kActionIconSize, kMounts);
      button->signal_clicked().connect([&container, chat, button, &slots] {
        runWindowSlot(slots.openGroupMounts, container, chat, button);
      });
    } else if (action == kShare) {
      button = makeIconButton("emblem-shared-symbolic", kShareIconSize, kShare);
      button->signal_clicked().connect([&container, chat, button, &slots] {
        runWindowSlot(slots.shareCard, container, chat, button);
      });
    } else {
      // This branch takes whatever the tests above did not match. A new action text without a
      // branch of its own would show up as a second more button.
      button = makeIconButton("view-more-symbolic", kActionIconSize, kMore);
      button->signal_clicked().connect(&openChatInfoDrawer);
    }
    actions->pack_start(*button, Gtk::PACK_SHRINK);
  }
  header->pack_end(*actions, Gtk::PACK_SHRINK);
  // The header comes back already visible with its children, so the caller has only to pack it.
  header->show_all();
  return header;
}

void openChatInfoDrawer() {
  // Without a home frame the click has no effect.
  if (auto* frame = app::homeScaffold()) frame->openEndDrawer();
}

}  // namespace chat
