/*
 * Shows message text as a selectable label with tappable links and commands, and does its own size
 * measuring. The text is split into spans, and the markup made from them carries each tappable
 * span's index in its href; a click comes back as that href and is resolved by tapSpan, so spans_
 * and the markup have to be rebuilt together. For sizes, measured() copies the label's Pango
 * layout once and answers width and height requests from the copy. That cache is shared by the
 * measuring methods and has to be dropped by forgetMeasure whenever text, attributes, style,
 * screen or direction change.
 */
#include "features/chat/views/rich_message_text.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/links/link_opener.h"
#include "ui/text/markup.h"

namespace chat {

namespace {

// Link hrefs name the span by its index.
constexpr char kSpanPrefix[] = "span:";
constexpr guint kSecondaryButton = 3;

// The mask drops the alpha byte, leaving six digits: 0xFF1A2B3C becomes "#1A2B3C".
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

// The label's own vertical measure, for what the measuring copy does not answer.
using HeightAndBaseline = void (*)(GtkWidget*, int, int*, int*, int*, int*);
// Filled by the first instance and shared by the later ones, since the class structure it was
// taken from is shared as well.
HeightAndBaseline labelHeightAndBaseline = nullptr;

// Pango counts 1024 units to a pixel. Rounding up keeps the last partial pixel: 10300 units become
// 11 and not 10.
int ceilPx(int pangoUnits) { return PANGO_PIXELS_CEIL(pangoUnits); }

}  // namespace

// The type name given to ObjectBase registers a separate GType. Without it the replaced vfunc
// below would sit in a class structure shared with other labels.
RichMessageText::RichMessageText(Params params)
    : Glib::ObjectBase("ChatRichMessageText"), params_(std::move(params)) {
  // GtkLabel answers vertical questions through a vfunc gtkmm does not wrap; this class's
  // own GType takes it over once.
  auto* widgetClass = GTK_WIDGET_GET_CLASS(gobj());
  // The test keeps the takeover to one time. A second pass would store our own function as the
  // label's, and the fallback in heightAndBaselineForWidth would then call itself without end.
  if (widgetClass->get_preferred_height_and_baseline_for_width != &heightAndBaselineForWidth) {
    labelHeightAndBaseline = widgetClass->get_preferred_height_and_baseline_for_width;
    widgetClass->get_preferred_height_and_baseline_for_width = &heightAndBaselineForWidth;
  }
  get_style_context()->add_class("rich-message-text");
  set_selectable(true);
  set_line_wrap(true);
  set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  set_xalign(0.0f);
  set_lines(-1);
  onTapLink = [](const std::string& url) { app::openLink(url); };
  // Connected ahead of the default handler, and returning true in all cases, so GTK never tries to
  // open "span:3" as an address itself.
  connections_.push_back(signal_activate_link().connect(
      [this](const Glib::ustring& uri) {
        const std::string u = uri;
        if (u.rfind(kSpanPrefix, 0) != 0) return true;
        // sizeof counts the terminating null, hence the minus one: the digits begin after the five
        // characters of the prefix. "span:3" gives index 3, while "span:" and "span:3x" fail the
        // check on end and are ignored.
        const char* digits = u.c_str() + sizeof kSpanPrefix - 1;
        char* end = nullptr;
        const unsigned long index = std::strtoul(digits, &end, 10);
        if (end != digits && *end == '\0') tapSpan(index);
        return true;
      },
      false));
  // Cursor and selection bound are separate properties with separate notifications, so a single
  // change of selection can be reported twice.
  connections_.push_back(
      property_cursor_position().signal_changed().connect([this] { reportSelection(); }));
  connections_.push_back(
      property_selection_bound().signal_changed().connect([this] { reportSelection(); }));
  // The menu key does not open the label's own menu either.
  connections_.push_back(signal_popup_menu().connect([] { return true; }, false));
  // Whatever replaces the text or its attributes, not only rebuildSpans.
  connections_.push_back(property_label().signal_changed().connect([this] { forgetMeasure(); }));
  connections_.push_back(
      property_attributes().signal_changed().connect([this] { forgetMeasure(); }));
  rebuildSpans();
}

RichMessageText::~RichMessageText() {
  // The label base class is destroyed after this class's members. Disconnecting first keeps a late
  // notification from reaching a handler that uses them.
  for (auto& c : connections_) c.disconnect();
  disposeRecognizers();
  forgetMeasure();
}

// ---- measuring ----

void RichMessageText::forgetMeasure() const {
  // measured_ owns one reference to the copied layout, and it is released here. Clearing the
  // struct afterwards prevents a second release.
  if (measured_.layout) g_object_unref(measured_.layout);
  measured_ = Measured{};
  haveMeasure_ = false;
}

const RichMessageText::Measured& RichMessageText::measured() const {
  if (haveMeasure_) return measured_;
  auto* self = const_cast<RichMessageText*>(this);
  Measured m;
  // The label's layout carries its markup, the CSS font and attributes, wrap mode and
  // alignment; the copy is laid out at the widths asked, the label's own at its allocation.
  m.layout = pango_layout_copy(gtk_label_get_layout(self->gobj()));
  // A width of -1 turns wrapping off, so the extents that follow are the natural size, with line
  // breaks just where the text has them.
  pango_layout_set_width(m.layout, -1);
  PangoRectangle logical{};
  pango_layout_get_extents(m.layout, nullptr, &logical);
  m.naturalWidth = logical.width;
  m.naturalHeight = logical.height;
  m.naturalBaseline = pango_layout_get_baseline(m.layout);
  // Wrapped at word or character boundaries, the narrowest the text gets is its widest
  // character.
  PangoLayoutIter* iter = pango_layout_get_iter(m.layout);
  do {
    PangoRectangle cluster{};
    pango_layout_iter_get_cluster_extents(iter, nullptr, &cluster);
    m.minimumWidth = std::max(m.minimumWidth, cluster.width);
  } while (pango_layout_iter_next_cluster(iter));
  pango_layout_iter_free(iter);
  // Keeps the minimum at or below the natural width, as GTK expects.
  m.minimumWidth = std::min(m.minimumWidth, m.naturalWidth);

  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(self->gobj()));
  const GtkStateFlags state = gtk_style_context_get_state(style);
  GtkBorder margin{}, border{}, padding{};
  gtk_style_context_get_margin(style, state, &margin);
  gtk_style_context_get_border(style, state, &border);
  gtk_style_context_get_padding(style, state, &padding);
  m.extraWidth = margin.left + margin.right + border.left + border.right + padding.left +
                 padding.right;
  m.extraHeight = margin.top + margin.bottom + border.top + border.bottom + padding.top +
                  padding.bottom;
  // The baseline is measured from the top of the text, so it later has to be moved down by what
  // lies above the text.
  m.extraTop = margin.top + border.top + padding.top;
  // The CSS minimum sizes are in pixels, unlike the layout sizes in this struct, which stay in
  // Pango units until they are rounded up.
  gtk_style_context_get(style, state, "min-width", &m.minWidthPx, "min-height", &m.minHeightPx,
                        nullptr);
  // The copy hands the layout reference over to measured_. Nothing is overwritten there, because
  // haveMeasure_ is false only at the start and after forgetMeasure, when no layout is held.
  measured_ = m;
  haveMeasure_ = true;
  return measured_;
}

void RichMessageText::get_preferred_width_vfunc(int& minimum, int& natural) const {
  const Measured& m = measured();
  // The CSS minimum applies to the content, so margin, border and padding are added after the
  // comparison. A natural width of 102500 units rounds up to 101 pixels, and with 16 extra the
  // label asks for 117.
  minimum = std::max(m.minWidthPx, ceilPx(m.minimumWidth)) + m.extraWidth;
  natural = std::max(m.minWidthPx, ceilPx(m.naturalWidth)) + m.extraWidth;
}

void RichMessageText::get_preferred_width_for_height_vfunc(int, int& minimum,
                                                           int& natural) const {
  get_preferred_width_vfunc(minimum, natural);
}

void RichMessageText::heightForWidth(int width, int& minimum, int& natural, int& minimumBaseline,
                                     int& naturalBaseline) const {
  const Measured& m = measured();
  int height = m.naturalHeight;
  int baseline = m.naturalBaseline;
  // A negative width means that none was given, and the unwrapped height is used. Otherwise at
  // least one pixel remains: a width smaller than the extras would go negative, which Pango reads
  // as no wrapping.
  const int content = width < 0 ? -1 : std::max(1, width - m.extraWidth);
  // At its natural width or wider the text keeps its unwrapped lines.
  if (content >= 0 && content * PANGO_SCALE < m.naturalWidth) {
    // The last wrapped width is remembered, so repeated questions about the same width cost no new
    // layout. For a width of 200 with 20 extra, content is 180 pixels or 184320 units: text 250000
    // units wide is wrapped here, text 150000 wide never gets this far.
    if (measured_.wrappedPx != content) {
      pango_layout_set_width(m.layout, content * PANGO_SCALE);
      PangoRectangle logical{};
      pango_layout_get_extents(m.layout, nullptr, &logical);
      measured_.wrappedPx = content;
      measured_.wrappedHeight = logical.height;
      measured_.wrappedBaseline = pango_layout_get_baseline(m.layout);
    }
    height = measured_.wrappedHeight;
    baseline = measured_.wrappedBaseline;
  }
  minimum = natural = std::max(m.minHeightPx, ceilPx(height)) + m.extraHeight;
  // The baseline goes from units to pixels and is then shifted: 14336 units are 14 pixels, and
  // with 8 above the text the answer is 22.
  minimumBaseline = naturalBaseline = baseline / PANGO_SCALE + m.extraTop;
}

void RichMessageText::heightAndBaselineForWidth(GtkWidget* widget, int width, int* minimum,
                                                int* natural, int* minimumBaseline,
                                                int* naturalBaseline) {
  // The cast also fails while the wrapper exists but its RichMessageText part is not yet built or
  // already gone, so no method runs on a half-made object.
  auto* self = dynamic_cast<RichMessageText*>(Glib::ObjectBase::_get_current_wrapper(
      reinterpret_cast<GObject*>(widget)));
  if (!self) {
    // Being made or taken down: the label's own answer.
    if (labelHeightAndBaseline) {
      labelHeightAndBaseline(widget, width, minimum, natural, minimumBaseline, naturalBaseline);
    }
    return;
  }
  int min = 0, nat = 0, minBase = -1, natBase = -1;
  self->heightForWidth(width, min, nat, minBase, natBase);
  // The caller may pass null for results it does not want, so each pointer is tested before it is
  // written.
  if (minimum) *minimum = min;
  if (natural) *natural = nat;
  if (minimumBaseline) *minimumBaseline = minBase;
  if (naturalBaseline) *naturalBaseline = natBase;
}

void RichMessageText::get_preferred_height_vfunc(int& minimum, int& natural) const {
  int minBase = 0, natBase = 0;
  heightForWidth(-1, minimum, natural, minBase, natBase);
}

void RichMessageText::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                           int& natural) const {
  int minBase = 0, natBase = 0;
  heightForWidth(width, minimum, natural, minBase, natBase);
}

void RichMessageText::on_style_updated() {
  // The cached layout still has the old font and spacing. It is dropped before the base class
  // reacts, so a measurement made from there starts afresh.
  forgetMeasure();
  Gtk::Label::on_style_updated();
}

void RichMessageText::on_screen_changed(const Glib::RefPtr<Gdk::Screen>& previous) {
  forgetMeasure();
  Gtk::Label::on_screen_changed(previous);
}

void RichMessageText::on_direction_changed(Gtk::TextDirection previous) {
  forgetMeasure();
  Gtk::Label::on_direction_changed(previous);
}

void RichMessageText::setParams(Params params) {
  params_ = std::move(params);
  // Callbacks are looked up in params_ when they fire, so new ones take effect even when the text
  // is not rebuilt.
  if (params_.text != builtText_ || params_.textColor != builtColor_) rebuildSpans();
}

void RichMessageText::disposeRecognizers() { spans_.clear(); }

void RichMessageText::rebuildSpans() {
  disposeRecognizers();
  spans_ = buildMessageSpans(params_.text, params_.commandNames);
  builtText_ = params_.text;
  builtColor_ = params_.textColor;
  ++buildCount_;
  // Setting the markup changes the label property, whose handler drops the old measure. The spans
  // are already in place by then, so the new hrefs match them.
  set_markup(markup());
}

std::string RichMessageText::markup() const {
  const std::string underline =
      " underline=\"single\" underline_color=\"" + hex(kSpanUnderlineColor) + "\"";
  std::string out =
      "<span font=\"" + px(kMessageFontSize) + "\" foreground=\"" + hex(params_.textColor) + "\">";
  for (std::size_t i = 0; i < spans_.size(); ++i) {
    const MessageSpan& s = spans_[i];
    // Message text may contain characters such as "<" or "&", which unescaped would be read as
    // markup and could make the whole string invalid.
    const std::string text = ui::escapeMarkup(s.text);
    // Plain and emoji spans count as well, so the index is the position in spans_: a link in third
    // place gets "span:2".
    const std::string href = kSpanPrefix + std::to_string(i);
    switch (s.kind) {
      case MessageSpan::Kind::plain:
        out += text;
        break;
      case MessageSpan::Kind::emoji:
        out += "<span font=\"" + px(kEmojiFontSize) + "\">" + text + "</span>";
        break;
      case MessageSpan::Kind::link:
        // The inner span sets the colour explicitly, which replaces the theme's link colour. Links
        // take the text colour, while commands take linkColor or, when it is unset, the default.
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
  // The index comes from an href string, so it is checked against the current spans before use.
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

// Returning false lets the press travel on to the parent widgets. Other presses go to the label,
// which needs them for selecting text and following links.
bool RichMessageText::on_button_press_event(GdkEventButton* event) {
  // The bubble's menu answers right clicks; the label's own menu never opens.
  if (event->type == GDK_BUTTON_PRESS && event->button == kSecondaryButton) return false;
  return Gtk::Label::on_button_press_event(event);
}

}  // namespace chat
