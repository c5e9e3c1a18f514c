/*
 * Builds the notices of a chat pane from the state at the moment of the call. The mute banner and
 * the ban notice share their layout: centredColumn stacks the lines and fillingHolder centres that
 * stack in the area. Their refresh button goes through refreshChatInfo to a detached load, and the
 * builders do not watch for its result, so the owner has to build a notice again when the
 * information changes. The risk strip reads its text from riskWarningProvider, and closing it
 * removes the chat's entry there.
 */
#include "features/chat/views/chat_banners.h"

#include <gtkmm.h>

#include <memory>

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/risk_warning.h"
#include "ui/format/dates.h"

namespace chat {

namespace {

constexpr int kStripIconSize = 16;
constexpr int kRefreshIconSize = 16;
constexpr int kNoticeSpacing = 8;
constexpr std::int64_t kPermanentGag = -1;

const char* banKind(proto::ChatType chatType) {
  switch (chatType) {
    case proto::CT_GROUP:
      return "群组";
    case proto::CT_BOT:
      return "机器人";
    // Every type other than group and bot is worded as a user.
    default:
      return "用户";
  }
}

// Holds the notifier while the load runs, so a sign-out meanwhile cannot free it.
core::Task<void> loadInfo(std::shared_ptr<ChatInfoNotifier> notifier, proto::ChatType chatType) {
  // notifier and chatType are taken by value, so they live in the coroutine's frame and stay valid
  // after the caller has returned.
  auto load = notifier->loadChatInfo(chatType);
  co_await std::move(load);
}

Gtk::Label* label(const std::string& text, const char* cssClass) {
  auto* l = Gtk::make_managed<Gtk::Label>(text);
  l->get_style_context()->add_class(cssClass);
  l->set_line_wrap(true);
  l->set_justify(Gtk::JUSTIFY_CENTER);
  return l;
}

Gtk::Widget* refreshButton(core::Container& container, const ChatRef& chat) {
  auto* button = makeIconButton("view-refresh-symbolic", kRefreshIconSize, "刷新");
  button->set_halign(Gtk::ALIGN_CENTER);
  // The id and type are copied because the ChatRef may be gone by the time of a click. The
  // container is held by reference and must outlive the button.
  button->signal_clicked().connect([&container, id = chat.chatId, type = chat.chatType] {
    refreshChatInfo(container, id, type);
  });
  return button;
}

Gtk::Box* centredColumn(const char* cssClass) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kNoticeSpacing);
  box->get_style_context()->add_class(cssClass);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  return box;
}

// A centred column inside a box that fills the area it is put into.
Gtk::Box* fillingHolder(Gtk::Box* column, const char* cssClass) {
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  holder->get_style_context()->add_class(cssClass);
  holder->set_hexpand(true);
  holder->set_vexpand(true);
  // Expand-padding puts the spare height around the column instead of stretching it.
  holder->pack_start(*column, Gtk::PACK_EXPAND_PADDING);
  return holder;
}

}  // namespace

std::string muteBannerTitle(std::int64_t gag) {
  // Only exactly -1 is permanent here; 0 and any other value get the timed title.
  return gag == kPermanentGag ? "永久禁言中" : "禁言中";
}

std::string muteBannerUntil(std::int64_t gag) {
  return ui::formatTimestampSeconds(gag) + " 解除禁言";
}

std::string banNoticeText(proto::ChatType chatType, std::int64_t banEndTime) {
  // Unlike the mute title, any end time of 0 or less counts as permanent: CT_BOT with 0 gives
  // "因违反相关规定，该机器人被永久封禁".
  return std::string("因违反相关规定，该") + banKind(chatType) +
         (banEndTime > 0 ? "被封禁" : "被永久封禁");
}

void refreshChatInfo(core::Container& container, const std::string& chatId,
                     proto::ChatType chatType) {
  // Returns at once; detach lets the load run on with nobody waiting for it.
  loadInfo(container.get(chatInfoProvider, chatId), chatType).detach();
}

Gtk::Widget* buildRiskWarningStrip(core::Container& container, const ChatRef& chat) {
  const auto& warnings = container.get(conversations::riskWarningProvider)->state().warnings;
  auto found = warnings.find(chat.chatId);
  // An empty warning text counts as no warning. Callers must expect null and leave the area empty,
  // as ChatBody::showStrip does.
  if (found == warnings.end() || found->second.empty()) return nullptr;

  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNoticeSpacing);
  strip->get_style_context()->add_class("chat-risk-strip");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-warning-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kStripIconSize);
  strip->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Label>(found->second);
  text->set_line_wrap(true);
  text->set_xalign(0);
  strip->pack_start(*text, Gtk::PACK_SHRINK);

  auto* report = Gtk::make_managed<Gtk::Button>("举报");
  report->get_style_context()->add_class("chat-risk-report");
  report->set_relief(Gtk::RELIEF_NONE);
  // The slot is looked up at the click, so one filled after the strip was built still works, and
  // an empty one makes the click do nothing. The cast gives null when the button's top widget is
  // not a window.
  report->signal_clicked().connect([&container, chat, report] {
    if (auto& slot = chatPageSlots().reportChat) {
      slot(container, chat, dynamic_cast<Gtk::Window*>(report->get_toplevel()));
    }
  });
  strip->pack_start(*report, Gtk::PACK_SHRINK);

  auto* close = makeIconButton("window-close-symbolic", kStripIconSize, "关闭");
  close->signal_clicked().connect([&container, id = chat.chatId] {
    auto notifier = container.get(conversations::riskWarningProvider);
    // Works on a copy and sets it whole, so listeners hear of the change and the other chats'
    // warnings stay.
    conversations::RiskWarningState next = notifier->state();
    next.warnings.erase(id);
    // Keep this last: ChatBody listens to this provider and rebuilds its strip area, which holds
    // this very button.
    notifier->setState(std::move(next));
  });
  strip->pack_end(*close, Gtk::PACK_SHRINK);
  // GTK 3 widgets start hidden and ChatBody::showStrip only packs the result, so the strip has to
  // come back already shown.
  strip->show_all();
  return strip;
}

Gtk::Widget* buildMuteBanner(core::Container& container, const ChatRef& chat,
                             const ChatInfo& info) {
  // A missing gag reads as 0 and so takes the timed branch below.
  const std::int64_t gag = info.gag.value_or(0);
  auto* column = centredColumn("chat-mute-column");
  column->pack_start(*label(muteBannerTitle(gag), "chat-mute-title"), Gtk::PACK_SHRINK);
  if (gag == kPermanentGag) {
    column->pack_start(*refreshButton(container, chat), Gtk::PACK_SHRINK);
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNoticeSpacing);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->pack_start(*label(muteBannerUntil(gag), "chat-banner-time"), Gtk::PACK_SHRINK);
    row->pack_start(*refreshButton(container, chat), Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* banner = fillingHolder(column, "chat-mute-banner");
  banner->show_all();
  return banner;
}

Gtk::Widget* buildBanNotice(core::Container& container, const ChatRef& chat, const ChatInfo& info) {
  auto* column = centredColumn("chat-ban-column");
  column->pack_start(*label(banNoticeText(chat.chatType, info.banEndTime), "chat-ban-title"),
                     Gtk::PACK_SHRINK);
  // The reason is optional; without one its line is left out rather than shown blank.
  if (!info.banReason.empty()) {
    column->pack_start(*label(info.banReason, "chat-ban-reason"), Gtk::PACK_SHRINK);
  }
  // Same test as in banNoticeText, so wording and row agree: a permanent ban shows neither an end
  // time nor a refresh button.
  if (info.banEndTime > 0) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kNoticeSpacing);
    row->set_halign(Gtk::ALIGN_CENTER);
    row->pack_start(
        *label(ui::formatTimestampSeconds(info.banEndTime) + " 解封", "chat-banner-time"),
        Gtk::PACK_SHRINK);
    row->pack_start(*refreshButton(container, chat), Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* notice = fillingHolder(column, "chat-ban-notice");
  notice->show_all();
  return notice;
}

}  // namespace chat
