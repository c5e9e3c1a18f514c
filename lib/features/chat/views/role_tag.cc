/*
 * Makes the coloured labels that stand beside a sender's name. roleTagText picks the role from the
 * chat's record and buildRoleTag turns it into a chip, while buildSenderTagChips makes a row of
 * chips from tag groups. Both get their chips from buildChip, which combines one shared set of
 * rules with a background of the chip's own.
 */
#include "features/chat/views/role_tag.h"

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <algorithm>

#include "features/chat/chat_info.h"
#include "features/chat/views/text_bubble_style.h"
#include "ui/common/kit_css.h"

namespace chat {

namespace {

constexpr int kNameGap = 8;

std::string chipCss(const ui::AppPalette&) {
  return ".sender-chip { color: @cardBackground; font-size: 10px; border-radius: 3px; "
         "padding: 0 4px; }\n";
}

Gtk::Widget* buildChip(const std::string& text, ui::Argb color, const std::string& position) {
  ui::ensureKitCss("chat-sender-chip", chipCss);
  auto* chip = Gtk::make_managed<Gtk::Label>(text);
  auto style = chip->get_style_context();
  style->add_class("sender-chip");
  // Each chip has its own colour, so it carries its own small stylesheet.
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(".sender-chip { background-color: " + ui::cssColor(color) + "; }");
  // Added to this chip's context alone, so other chips keep their colours; the priority puts it
  // just above rules at application level.
  style->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  if (position == kOwnPosition) {
    chip->set_margin_start(kNameGap);
  } else {
    chip->set_margin_end(kNameGap);
  }
  chip->set_valign(Gtk::ALIGN_CENTER);
  return chip;
}

}  // namespace

std::string roleTagText(const ChatInfo& info, const std::string& senderId,
                        proto::SenderType senderType) {
  // Tested before the chat type, so a bot is marked outside groups too.
  if (senderType == proto::SENDER_TYPE_BOT) return kBotRoleText;
  if (info.chatType != proto::CT_GROUP) return "";
  // Without the empty check, a record with no owner would match an empty sender ID.
  if (!info.masterId.empty() && info.masterId == senderId) return kOwnerRoleText;
  if (std::find(info.admins.begin(), info.admins.end(), senderId) != info.admins.end()) {
    return kAdminRoleText;
  }
  return "";
}

ui::Argb parseTagColor(const std::string& text) {
  std::string digits = text;
  std::erase(digits, '#');
  return parseColorDigits(digits).value_or(kRoleTagColor);
}

Gtk::Widget* buildRoleTag(const ChatInfo& info, const std::string& senderId,
                          proto::SenderType senderType, const std::string& position) {
  const std::string text = roleTagText(info, senderId, senderType);
  // A widget even without a role, so the caller can pack the result without a null check.
  if (text.empty()) return Gtk::make_managed<Gtk::Box>();
  return buildChip(text, kRoleTagColor, position);
}

Gtk::Widget* buildSenderTagChips(const std::vector<proto::TagGroup>& tagGroups,
                                 const std::string& position) {
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  box->get_style_context()->add_class("sender-tag-chips");
  for (const proto::TagGroup& group : tagGroups) {
    const ui::Argb color = group.color().empty() ? kRoleTagColor : parseTagColor(group.color());
    // The box has no spacing; the 8-pixel margin each chip carries also separates it from its
    // neighbour.
    box->pack_start(*buildChip(group.tag(), color, position), Gtk::PACK_SHRINK);
  }
  return box;
}

}  // namespace chat
