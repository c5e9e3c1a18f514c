#include "features/conversations/views/conversation_row.h"

#include <glibmm/markup.h>

#include <utility>

#include "features/conversations/views/conversations_css.h"
#include "features/conversations/views/row_marks.h"
#include "ui/avatar/badged_avatar.h"
#include "ui/common/discard.h"
#include "ui/format/dates.h"

namespace conversations {

namespace {

constexpr int kCertificationMarkSize = 14;
constexpr int kVipBadgeWidth = 25;  // the badge at size 12: 25 x 14
constexpr int kVipBadgeHeight = 14;
constexpr int kSubtitleLines = 2;
constexpr int kRowSpacing = 10;
constexpr int kTitleSpacing = 4;
constexpr char kSelectedClass[] = "selected";

// Line breaks of the previewed message become single blanks: the two lines the subtitle has
// are filled with text and end in the ellipsis, instead of showing a first line alone.
std::string flowedPreview(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inBreak = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t breakLength = 0;
    if (c == '\n' || c == '\r') {
      breakLength = 1;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      breakLength = 3;  // U+2028, U+2029
    }
    if (breakLength == 0) {
      out += text[i];
      inBreak = false;
      continue;
    }
    i += breakLength - 1;
    if (!inBreak && !out.empty() && out.back() != ' ') out += ' ';
    inBreak = true;
  }
  while (!out.empty() && out.back() == ' ' && inBreak) {
    out.pop_back();
  }
  return out;
}

std::string subtitleMarkup(const ConversationItem& item) {
  std::string markup;
  if (item.isAt == 1) {
    markup = std::string("<span foreground=\"") + mentionColor() + "\">" +
             Glib::Markup::escape_text(kMentionMark) + "</span>";
  }
  return markup + Glib::Markup::escape_text(flowedPreview(item.conversationContent));
}

}  // namespace

ConversationRowView::ConversationRowView()
    : certification_(
          Gtk::make_managed<AssetPicture>(kCertificationMarkSize, kCertificationMarkSize)),
      vip_(Gtk::make_managed<AssetPicture>(kVipBadgeWidth, kVipBadgeHeight)),
      title_(*Gtk::make_managed<EllipsizedLabel>()),
      subtitle_(*Gtk::make_managed<EllipsizedLabel>()),
      mute_(Gtk::make_managed<MuteMark>()) {
  addConversationsCss();
  content_.get_style_context()->add_class("conversation-row");
  content_.set_spacing(kRowSpacing);

  avatarBox_.set_valign(Gtk::ALIGN_CENTER);
  certification_->set_halign(Gtk::ALIGN_END);
  certification_->set_valign(Gtk::ALIGN_END);
  avatarBox_.add_overlay(*certification_);
  content_.pack_start(avatarBox_, false, false);

  vip_->set_valign(Gtk::ALIGN_CENTER);
  titleLine_.set_spacing(kTitleSpacing);
  titleLine_.pack_start(*vip_, false, false);
  title_.get_style_context()->add_class("conversation-title");
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_xalign(0);
  title_.set_single_line_mode(true);
  titleLine_.pack_start(title_, true, true);
  texts_.pack_start(titleLine_, false, false);

  subtitle_.get_style_context()->add_class("conversation-subtitle");
  subtitle_.set_xalign(0);
  subtitle_.set_yalign(0);
  subtitle_.set_line_wrap(true);
  subtitle_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  subtitle_.set_lines(kSubtitleLines);
  subtitle_.set_ellipsize(Pango::ELLIPSIZE_END);
  // Wrapped labels ask for their whole text's width otherwise; the column decides.
  subtitle_.set_max_width_chars(1);
  texts_.pack_start(subtitle_, false, false);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  content_.pack_start(texts_, true, true);

  time_.get_style_context()->add_class("conversation-time");
  time_.set_xalign(1);
  side_.pack_start(time_, false, false);
  side_.pack_start(*mute_, false, false);
  side_.set_valign(Gtk::ALIGN_START);
  content_.pack_start(side_, false, false);

  add(content_);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_release_event().connect(sigc::mem_fun(*this, &ConversationRowView::onRelease));
  show_all();
}

void ConversationRowView::setAvatar(const std::string& url, bool showBadge, int count) {
  // A new picture widget only when the picture changed: a recycled row keeps its image and
  // only its badge changes.
  if (auto* badged = dynamic_cast<ui::BadgedAvatar*>(avatar_); badged && url == avatarKey_) {
    badged->setBadge(showBadge, count);
    return;
  }
  avatarKey_ = url;
  if (avatar_) ui::discardChild(avatarBox_, *avatar_);
  avatar_ = ui::buildBadgedAvatar(url, showBadge, {.count = count});
  avatarBox_.add(*avatar_);
  avatar_->show_all();
}

void ConversationRowView::bind(const ConversationItem& item, bool selected) {
  chatId_ = item.chatId;
  setAvatar(item.avatarUrl, item.unreadCount >= 1 && item.noNotify == 0, item.unreadCount);
  certification_->setAsset(certificationAsset(item.certificationLevel));
  vip_->setAsset(item.isVip == 1 ? kVipBadgeAsset : "");
  // A label given the same text again lays it out again and asks for a new size: rebinding
  // a row to what it shows (a selection or pin change rebinds all rows) must not.
  if (title_.get_text() != item.conversationName) title_.set_text(item.conversationName);
  if (std::string markup = subtitleMarkup(item); markup != subtitleMarkup_) {
    subtitle_.set_markup(markup);
    subtitleMarkup_ = std::move(markup);
  }
  if (std::string time = ui::formatShortDate(item.msgTime); time_.get_text() != time) {
    time_.set_text(time);
  }
  mute_->setMuted(item.noNotify == 1);
  if (selected == selected_) return;
  selected_ = selected;
  auto style = content_.get_style_context();
  if (selected) {
    style->add_class(kSelectedClass);
  } else {
    style->remove_class(kSelectedClass);
  }
}

const Gtk::Label& ConversationRowView::title() const { return title_; }

const Gtk::Label& ConversationRowView::subtitle() const { return subtitle_; }

bool ConversationRowView::onRelease(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || !onOpen) return false;
  // Opening rebinds the rows, this one included: call a copy.
  auto open = onOpen;
  open();
  return true;
}

}  // namespace conversations
