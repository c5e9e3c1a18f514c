/*
 * Stacks a message's column from top to bottom: header, instruction, content, resend row, tip and
 * edited mark. The constructor builds it all once from the message; parts that do not apply are
 * never created and their pointers stay null. The user's own messages align to the end and their
 * header runs in a different order. Afterwards only the name and time can change, through
 * setSenderAndTime(), so a reused row must suit the new message in all other parts.
 */
#include "features/chat/views/message_body.h"

#include <glib.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "core/models/message_item.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/role_tag.h"
#include "features/chat/views/row_notices.h"
#include "features/chat/views/sender_name_tag.h"
#include "features/chat/views/text_bubble_style.h"
#include "ui/common/kit_css.h"
#include "ui/format/dates.h"
#include "ui/theme/assets.h"

namespace chat {

namespace {

constexpr int kVipNameGap = 4;
// Serves both as the label's width limit and as the threshold in showName(); the two must agree.
constexpr int kNameMaxChars = 24;
constexpr int kTimeNameGap = 6;

// The palette is ignored, so these colours stay the same whichever one is passed.
std::string bodyCss(const ui::AppPalette&) {
  return ".message-send-time { font-size: 12px; color: #9E9E9E; }\n"
         ".message-instruction { font-size: 12px; color: #585858; }\n"
         ".message-header { margin-bottom: 2px; }\n";
}

// The name on one line, shortened with an ellipsis when too long. An ellipsized label lays
// its text out again whenever it is allocated, and the list allocates its rows at every
// scrolled frame, so a name too short to reach the limit (a character is at most two
// character widths) is not ellipsized.
void showName(Gtk::Label& label, const std::string& name) {
  label.set_text(name);
  // Counts characters, not bytes, since a Chinese character takes three bytes in UTF-8. Twelve
  // characters give 24, which is not over the limit; thirteen give 26 and turn the ellipsis on,
  // even if they are narrow letters that would fit.
  const bool mayOverflow = g_utf8_strlen(name.c_str(), -1) * 2 > kNameMaxChars;
  // Set both ways, because a recycled label may still carry the previous name's mode.
  label.set_ellipsize(mayOverflow ? Pango::ELLIPSIZE_END : Pango::ELLIPSIZE_NONE);
}

Gtk::Widget* makeVipBadge() {
  Glib::RefPtr<Gdk::Pixbuf> pixbuf;
  try {
    // The final false drops the aspect ratio, so the picture is scaled to exactly 21 by 12.
    pixbuf = Gdk::Pixbuf::create_from_file(ui::assetPath(kVipBadgeAsset), kVipBadgeWidth,
                                           kVipBadgeHeight, false);
  } catch (const Glib::Error&) {
    // A missing picture leaves its place empty rather than failing the row.
  }
  auto* image = pixbuf ? Gtk::make_managed<Gtk::Image>(pixbuf) : Gtk::make_managed<Gtk::Image>();
  // Keeps the badge's place the same size when the picture could not be loaded.
  image->set_size_request(kVipBadgeWidth, kVipBadgeHeight);
  return image;
}

}  // namespace

MessageBody::MessageBody(const core::MessageItem& message, const std::string& shownName,
                         Gtk::Widget* contentView, const ChatInfo& info, int index)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  ui::ensureKitCss("chat-message-body", bodyCss);
  get_style_context()->add_class("message-body");
  const bool own = message.position == kOwnPosition;
  const Gtk::Align side = own ? Gtk::ALIGN_END : Gtk::ALIGN_START;
  set_halign(own ? Gtk::ALIGN_END : Gtk::ALIGN_START);

  header_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header_->get_style_context()->add_class("message-header");
  header_->set_halign(side);

  name_ = Gtk::make_managed<SenderNameTag>(shownName, message.isVip == 1);
  name_->label().set_max_width_chars(kNameMaxChars);
  showName(name_->label(), shownName);
  time_ = Gtk::make_managed<Gtk::Label>(ui::formatMessageTime(message.sendTime));
  time_->get_style_context()->add_class("message-send-time");
  // Otherwise vip_ stays null, and addHeaderItem() skips it.
  if (message.isVip == 1) vip_ = makeVipBadge();
  // Chips only when there is something to show: rows are built while scrolling.
  Gtk::Widget* role = nullptr;
  // The text is asked for first so that no widget is created for a sender without a role.
  if (!roleTagText(info, message.senderId, message.senderType).empty()) {
    role = buildRoleTag(info, message.senderId, message.senderType, message.position);
  }
  Gtk::Widget* chips = nullptr;
  if (!message.tagGroups.empty()) chips = buildSenderTagChips(message.tagGroups, message.position);
  // Own messages read time, name, badge, role, chips; others read role, chips, badge, name, time.
  // The time is thus at the outer start or end of the header, and its margin goes on the side
  // facing the name, as does the badge's.
  if (own) {
    time_->set_margin_end(kTimeNameGap);
    if (vip_) vip_->set_margin_start(kVipNameGap);
    addHeaderItem(time_);
    addHeaderItem(name_);
    addHeaderItem(vip_);
    addHeaderItem(role);
    addHeaderItem(chips);
  } else {
    time_->set_margin_start(kTimeNameGap);
    if (vip_) vip_->set_margin_end(kVipNameGap);
    addHeaderItem(role);
    addHeaderItem(chips);
    addHeaderItem(vip_);
    addHeaderItem(name_);
    addHeaderItem(time_);
  }
  pack_start(*header_, Gtk::PACK_SHRINK);

  if (!message.instruction.name.empty()) {
    instruction_ = Gtk::make_managed<Gtk::Label>("/" + message.instruction.name);
    instruction_->get_style_context()->add_class("message-instruction");
    instruction_->set_halign(side);
    pack_start(*instruction_, Gtk::PACK_SHRINK);
  }

  // The caller's widget is used as it is and must not be null, since it is dereferenced at once.
  content_ = contentView;
  content_->set_halign(side);
  pack_start(*content_, Gtk::PACK_SHRINK);

  const bool failed = message.sendStatus == core::MessageSendStatus::fail;
  // A resend row needs all three: the user's own message, not recalled, and a failed send.
  if (own && message.isRecall == 0 && failed) {
    resend_ = buildResendRow(message, index);
    pack_start(*resend_, Gtk::PACK_SHRINK);
  }
  if (!message.content.tip().empty()) {
    tip_ = buildTipNotice(message.content.tip());
    tip_->set_halign(side);
    pack_start(*tip_, Gtk::PACK_SHRINK);
  }
  // An editTime of zero means no mark; the pointer then stays null.
  if (message.editTime > 0) {
    edited_ = buildEditedMark(message.msgId);
    edited_->set_halign(side);
    pack_start(*edited_, Gtk::PACK_SHRINK);
  }
}

// Goes through showName() so that the ellipsis is decided again for the new name. Badge, role,
// chips and notices are left as built.
void MessageBody::setSenderAndTime(const std::string& shownName, std::int64_t sendTime) {
  showName(name_->label(), shownName);
  time_->set_text(ui::formatMessageTime(sendTime));
}

// Accepts null, so the constructor can list optional items without testing each. header_ must
// exist already, and the order of calls is the order on screen.
void MessageBody::addHeaderItem(Gtk::Widget* item) {
  if (!item) return;
  item->set_valign(Gtk::ALIGN_CENTER);
  header_->pack_start(*item, Gtk::PACK_SHRINK);
}

std::vector<Gtk::Widget*> MessageBody::headerItems() const { return header_->get_children(); }

Gtk::Widget* buildMessageBody(const core::MessageItem& message, const std::string& shownName,
                              Gtk::Widget* contentView, const ChatInfo& info, int index) {
  return Gtk::make_managed<MessageBody>(message, shownName, contentView, info, index);
}

}  // namespace chat
