#include "features/chat/views/rich_message_text.h"

#include <cstdio>
#include <cstdlib>

#include "app/links/link_opener.h"
#include "ui/text/markup.h"

namespace chat {

namespace {

// Link hrefs name the span by its index.
constexpr char kSpanPrefix[] = "span:";
constexpr guint kSecondaryButton = 3;

std::string hex(ui::Argb c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFFu);
  return buf;
}

std::string px(double size) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gpx", size);
  return buf;
}

}  // namespace

RichMessageText::RichMessageText(Params params) : params_(std::move(params)) {
  get_style_context()->add_class("rich-message-text");
  set_selectable(true);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_xalign(0.0f);
  set_lines(-1);
  onTapLink = [](const std::string& url) { app::openLink(url); };
  connections_.push_back(signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        const std::string u = uri;
        if (u.rfind(kSpanPrefix, 0) != 0) return true;
        const char* digits = u.c_str() + sizeof kSpanPrefix - 1;
        char* end = nullptr;
        const unsigned long index = std::strtoul(digits, &end, 10);
        if (end != digits && *end == '\0') tapSpan(index);
        return true;
      },
      false));
  connections_.push_back(
      property_cursor_position().signal_changed().connect([this] { reportSelection(); }));
  connections_.push_back(
      property_selection_bound().signal_changed().connect([this] { reportSelection(); }));
  // The menu key does not open the label's own menu either.
  connections_.push_back(signal_popup_menu().connect([] { return true; }, false));
  rebuildSpans();
}

RichMessageText::~RichMessageText() {
  for (auto& c : connections_) c.disconnect();
  disposeRecognizers();
}

void RichMessageText::setParams(Params params) {
  params_ = std::move(params);
  if (params_.text != builtText_ || params_.textColor != builtColor_) rebuildSpans();
}

void RichMessageText::disposeRecognizers() { spans_.clear(); }

void RichMessageText::rebuildSpans() {
  disposeRecognizers();
  spans_ = buildMessageSpans(params_.text, params_.commandNames);
  builtText_ = params_.text;
  builtColor_ = params_.textColor;
  ++buildCount_;
  set_markup(markup());
}

std::string RichMessageText::markup() const {
  const std::string underline =
      " underline=\"single\" underline_color=\"" + hex(kSpanUnderlineColor) + "\"";
  std::string out =
      "<span font=\"" + px(kMessageFontSize) + "\" foreground=\"" + hex(params_.textColor) + "\">";
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const MessageSpan& s = spans_[i];
    const std::string text = ui::escapeMarkup(s.text);
    const std::string href = kSpanPrefix + std::to_string(i);
    switch (s.kind) {
      case MessageSpan::Kind::plain:
        out += text;
        break;
      case MessageSpan::Kind::emoji:
        out += "<span font=\"" + px(kEmojiFontSize) + "\">" + text + "</span>";
        break;
      case MessageSpan::Kind::link:
        out += "<a href=\"" + href + "\"><span foreground=\"" + hex(params_.textColor) + "\"" +
               underline + ">" + text + "</span></a>";
        break;
      case MessageSpan::Kind::command:
        out += "<a href=\"" + href + "\"><span foreground=\"" +
               hex(params_.linkColor.value_or(kDefaultCommandColor)) + "\"" + underline + ">" +
               text + "</span></a>";
        break;
    }
  }
  return out + "</span>";
}

void RichMessageText::tapSpan(std::size_t index) {
  if (index >= spans_.size()) return;
  const MessageSpan span = spans_[index];  // the handler may rebuild the spans
  if (span.kind == MessageSpan::Kind::link) {
    if (onTapLink) onTapLink(span.text);
  } else if (span.kind == MessageSpan::Kind::command) {
    if (params_.onCommandTap) params_.onCommandTap(span.command);
  }
}

void RichMessageText::reportSelection() {
  if (params_.onSelectionChanged) {
    params_.onSelectionChanged(property_cursor_position().get_value(),
                               property_selection_bound().get_value());
  }
}

bool RichMessageText::on_button_press_event(GdkEventButton* event) {
  // The bubble's menu answers right clicks; the label's own menu never opens.
  if (event->type == GDK_BUTTON_PRESS && event->button == kSecondaryButton) return false;
  return Gtk::Label::on_button_press_event(event);
}

}  // namespace chat
