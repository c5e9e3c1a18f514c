/*
 * Builds the chips that float over the message list and the stylesheet they share with it. The
 * owner of the list passes the unread mentions to MentionChips::setRecords, which replaces the
 * whole stack, and then can read reservedHeight to learn how much room the stack takes. Taps come
 * back through onTap, delivered from an idle callback.
 */
#include "features/chat/views/chat_list_chips.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <string>

#include "ui/common/discard.h"
#include "ui/common/kit_css.h"

namespace chat {

namespace {

constexpr char kNewestText[] = "最新消息";
constexpr char kMentionSuffix[] = "提到你";
constexpr char kDownloadIcon[] = "document-save-symbolic";
constexpr int kIconSize = 16;
constexpr int kIconSpacing = 4;
// Between the newest message and the chips when the list makes room for them.
constexpr int kChipGapAbove = 8;

// The chips share one corner, so their light accent is mixed opaque: the chip on top hides
// the ones under it instead of showing their texts through.
std::string chatListCss(const ui::AppPalette&) {
  // GTK resolves @background and @accent itself, so the text holds no colour values. A factor of
  // 0.12 gives 12 percent accent on 88 percent background.
  return R"(
.chat-message-list { background-color: @background; }
.chat-message-list scrollbar { padding: 0; border: none; background-color: @background; }
.chat-message-list scrollbar slider { min-width: 6px; min-height: 24px; margin: 0; border: none;
  border-radius: 3px; }
button.chat-list-chip { border-radius: 999px; border: none; box-shadow: none;
  background-image: none; background-color: mix(@background, @accent, 0.12); color: @accent;
  padding: 6px 14px; font-size: 13px; }
button.chat-list-chip:hover { background-color: mix(@background, @accent, 0.2); }
button.chat-list-chip label, button.chat-list-chip image { color: @accent; }
)";
}

void styleChip(Gtk::Button& chip) {
  chip.get_style_context()->add_class("chat-list-chip");
  chip.set_relief(Gtk::RELIEF_NONE);
  chip.set_focus_on_click(false);
}

}  // namespace

void addChatListCss() { ui::ensureKitCss("chat-message-list", chatListCss); }

NewestMessageChip::NewestMessageChip() {
  addChatListCss();
  styleChip(*this);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kIconSpacing);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(kDownloadIcon, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kIconSize);
  box->pack_start(*icon, false, false);
  box->pack_start(*Gtk::make_managed<Gtk::Label>(kNewestText), false, false);
  add(*box);
  // Shows the contents only; the chip itself stays hidden until its user shows it.
  box->show_all();
}

MentionChips::MentionChips() { addChatListCss(); }

void MentionChips::setRecords(const std::vector<proto::AtRecord>& records) {
  for (Gtk::Button* chip : chips_) ui::discardChild(*this, *chip);
  // The discarded buttons must not stay in chips_, which reservedHeight and topChip read.
  chips_.clear();
  for (const proto::AtRecord& record : records) {
    auto* chip = Gtk::make_managed<Gtk::Button>(record.sourcenickname() + kMentionSuffix);
    styleChip(*chip);
    // The tap replaces the chips: let the clicked one finish its signal first.
    chip->signal_clicked().connect(
        [this] { Glib::signal_idle().connect_once(sigc::mem_fun(*this, &MentionChips::tapped)); });
    // All chips share one position, and Gtk::Fixed draws later children over earlier ones, so
    // record order decides which is on top.
    put(*chip, 0, 0);
    chip->show();
    chips_.push_back(chip);
  }
}

// Takes the tallest chip, not the sum, because the chips overlap. With natural heights of 30 and
// 32 and a bottom margin of 12 the result is 32 + 12 + 8 = 52.
int MentionChips::reservedHeight() const {
  if (chips_.empty()) return 0;
  int tallest = 0;
  for (const Gtk::Button* chip : chips_) {
    int minimum = 0, natural = 0;
    chip->get_preferred_height(minimum, natural);
    tallest = std::max(tallest, natural);
  }
  return tallest + get_margin_bottom() + kChipGapAbove;
}

// The callback is not told which chip was tapped, and an unset onTap makes the tap do nothing.
void MentionChips::tapped() {
  if (onTap) onTap();
}

}  // namespace chat
