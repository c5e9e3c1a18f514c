/*
 * Shows a call record as a small tappable card and turns a tap into a call. buildFor lays out the
 * sign, title and hint and wraps them in card_, whose callback is tap(). The inherited own_ picks
 * the colours, the corner shape and the edge the card sits at; video_ picks the drawing, the
 * default title and, outside groups, the kind of call. The target chat is not stored: tap() looks
 * up the open one at that moment.
 */
#include "features/chat/views/call_record_bubble.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cmath>

#include "features/chat/call_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"

namespace chat {

namespace {

constexpr int kCallSignCircle = 30;
constexpr int kCallSignSize = 18;
constexpr int kCallSignGap = 10;
constexpr double kCallSignLine = 1.6;

// The hover tint is a gradient with two equal stops, so it is flat. As a background image it lies
// over the background colour, and one rule serves both sides. The mask drops the text colour's own
// alpha and 0x0D puts in 13/255, about 5%.
std::string callRecordCss(const ui::AppPalette& p) {
  return R"(
.call-record { background-color: @surface; border-radius: 4px 12px 12px 12px; padding: 10px 12px;
  margin-top: 4px; }
.call-record.own { background-color: @accent; border-radius: 12px 4px 12px 12px; }
.call-record:hover { background-image: linear-gradient()" +
         ui::cssColor((p.textPrimary & 0x00FFFFFFu) | 0x0D000000u) + ", " +
         ui::cssColor((p.textPrimary & 0x00FFFFFFu) | 0x0D000000u) + R"(); }
.call-record-title { font-size: 14px; font-weight: 500; color: @textPrimary; }
.call-record.own .call-record-title { color: @surface; }
.call-record-hint { font-size: 12px; color: #9CA3AF; }
.call-record.own .call-record-hint { color: rgba(255,255,255,0.72); }
)";
}

// The outlined phone or video camera in its 30 x 30 circle, in the side's colours.
class CallSign : public Gtk::DrawingArea {
 public:
  CallSign(bool video, bool own) : video_(video), own_(own) {
    set_size_request(kCallSignCircle, kCallSignCircle);
    set_valign(Gtk::ALIGN_CENTER);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Read at every draw rather than kept from the constructor, so a redraw after a palette change
    // uses the new colours.
    const ui::AppPalette& p = ui::palette();
    // On the accent-coloured own card the circle is white at 0x2E (46/255, about 18%); on the
    // other side it is the accent at 0x1F (31/255, about 12%).
    const ui::Argb circle = own_ ? 0x2EFFFFFFu : (p.accent & 0x00FFFFFFu) | 0x1F000000u;
    const ui::Argb sign = own_ ? p.surface : p.accent;
    const double r = kCallSignCircle / 2.0;
    cr->set_source_rgba(ui::redOf(circle), ui::greenOf(circle), ui::blueOf(circle),
                        ui::alphaOf(circle));
    cr->arc(r, r, r, 0, 2 * M_PI);
    cr->fill();
    cr->set_source_rgba(ui::redOf(sign), ui::greenOf(sign), ui::blueOf(sign), ui::alphaOf(sign));
    cr->set_line_width(kCallSignLine);
    cr->set_line_join(Cairo::LINE_JOIN_ROUND);
    cr->set_line_cap(Cairo::LINE_CAP_ROUND);
    const double o = (kCallSignCircle - kCallSignSize) / 2.0;  // the 18-pixel sign's corner
    const double s = kCallSignSize;
    if (video_) {
      // With o = 6 and s = 18 the camera body starts at (7, 10.5) and is 11.16 wide and 9 high, so
      // its right edge is at 18.16.
      roundedRect(cr, o + 1, o + s * 0.25, s * 0.62, s * 0.5, 2.5);
      cr->stroke();
      // The lens is a trapezoid that starts at 18.24, just right of the body, and widens to x =
      // 23. It is centred on y = 15, like the circle.
      cr->move_to(o + s * 0.68, o + s * 0.45);
      cr->line_to(o + s - 1, o + s * 0.28);
      cr->line_to(o + s - 1, o + s * 0.72);
      cr->line_to(o + s * 0.68, o + s * 0.55);
      cr->close_path();
      cr->stroke();
    } else {
      // A handset: two ear pieces joined by a curved grip, drawn as one outline.
      cr->move_to(o + s * 0.22, o + s * 0.08);
      cr->line_to(o + s * 0.38, o + s * 0.08);
      cr->line_to(o + s * 0.46, o + s * 0.30);
      cr->line_to(o + s * 0.34, o + s * 0.40);
      cr->curve_to(o + s * 0.42, o + s * 0.56, o + s * 0.48, o + s * 0.62, o + s * 0.62,
                   o + s * 0.68);
      cr->line_to(o + s * 0.72, o + s * 0.56);
      cr->line_to(o + s * 0.94, o + s * 0.64);
      cr->line_to(o + s * 0.94, o + s * 0.80);
      cr->curve_to(o + s * 0.94, o + s * 0.88, o + s * 0.88, o + s * 0.94, o + s * 0.80,
                   o + s * 0.94);
      cr->curve_to(o + s * 0.40, o + s * 0.90, o + s * 0.10, o + s * 0.60, o + s * 0.06,
                   o + s * 0.22);
      cr->curve_to(o + s * 0.06, o + s * 0.14, o + s * 0.12, o + s * 0.08, o + s * 0.22,
                   o + s * 0.08);
      cr->close_path();
      cr->stroke();
    }
    return true;
  }

 private:
  static void roundedRect(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w,
                          double h, double r) {
    // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
    // straight sides need no calls of their own, as each arc is joined to the end of the one
    // before.
    cr->begin_new_sub_path();
    cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
    cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
    cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
    cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
  }

  bool video_;
  bool own_;
};

}  // namespace

// Shared by the label, the card's TapArea and title(), so the three agree. A non-empty livetype is
// shown as it came, whatever video says.
std::string callRecordTitle(const core::MessageItem& message, bool video) {
  const std::string& liveType = message.content.livetype();
  if (!liveType.empty()) return liveType;
  return video ? kVideoCallTitle : kVoiceCallTitle;
}

CallRecordBubble::CallRecordBubble(core::Container& container, core::MessageItem message,
                                   bool video)
    : ContentBubble(container, std::move(message), nlohmann::json()), video_(video) {
  ui::ensureKitCss("chat-call-record", callRecordCss);
  // Comes last and in this class: virtual calls made from this body reach CallRecordBubble's
  // overrides, which they would not during the base constructor, and video_ and the style are
  // ready by then.
  start();
}

void CallRecordBubble::buildFor(const conversations::ConversationRow&) {
  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  line->set_spacing(kCallSignGap);
  line->pack_start(*Gtk::make_managed<CallSign>(video_, own_), Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_spacing(2);
  column->set_valign(Gtk::ALIGN_CENTER);
  auto* title = Gtk::make_managed<Gtk::Label>(callRecordTitle(message_, video_));
  title->get_style_context()->add_class("call-record-title");
  title->set_xalign(0);
  // Lets the label shrink below the width of its text, so a long livetype ends in an ellipsis when
  // space runs out.
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  auto* hint = Gtk::make_managed<Gtk::Label>(kCallRecordHint);
  hint->get_style_context()->add_class("call-record-hint");
  hint->set_xalign(0);
  column->pack_start(*title, Gtk::PACK_SHRINK);
  column->pack_start(*hint, Gtk::PACK_SHRINK);
  line->pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("call-record");
  if (own_) frame->get_style_context()->add_class("own");
  // A size request is a minimum in GTK: the card is at least this wide, and -1 leaves the height
  // to its content.
  frame->set_size_request(kCallRecordWidth, -1);
  frame->pack_start(*line, Gtk::PACK_SHRINK);
  card_ = Gtk::make_managed<ui::TapArea>([this] { tap(); }, callRecordTitle(message_, video_));
  // With no visible window of its own the tap area paints no background behind the frame's rounded
  // corners.
  card_->set_visible_window(false);
  card_->add(*frame);
  // The card sits at its side's edge; no 复制 for a call record.
  card_->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  packInMessageMenu(card_);
}

void CallRecordBubble::tap() {
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  // The chat may have been closed since the card was built; the tap then does nothing.
  if (!chat) return;
  // A group call is a room whatever its kind: the record's msgId names it.
  if (chat->chatType == proto::CT_GROUP) {
    startOrJoinVoiceRoom(container_, *this, chat->chatId, chat->chatType, message_.msgId);
    return;
  }
  // Only this path uses video_; the group path above passes on no voice or video choice.
  openCallPage(container_, *this, *chat, {chat->chatId}, video_);
}

}  // namespace chat
