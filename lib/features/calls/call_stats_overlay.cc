/*
 * Draws the statistics rows from a cached picture and updates that picture as samples arrive. The
 * constructor lays out placeholder texts, measures them and then subscribes; from there
 * showSample() compares each new text with the one shown. A changed row is painted straight into
 * the picture, while a wider value or another font drops the picture, and on_draw() builds it
 * again. The row index ties labels, values, layouts and positions together, so they must keep one
 * order.
 */
#include "features/calls/call_stats_overlay.h"

#include <atk/atk.h>
#include <pangomm/fontdescription.h>

#include <algorithm>

#include "ui/common/draw.h"

namespace calls {

namespace {

constexpr char kNoSampleYet[] = "—";
constexpr int kPadding = 10;
constexpr int kLabelColumn = 130;
constexpr int kLabelGap = 8;
constexpr int kFontSize = 12;
constexpr ui::Argb kBackground = 0xE6212121;  // #212121 at 90 %
constexpr ui::Argb kText = 0xFFFFFFFF;

int pixelWidth(const Glib::RefPtr<Pango::Layout>& layout) {
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  return w;
}

int pixelHeight(const Glib::RefPtr<Pango::Layout>& layout) {
  int w = 0, h = 0;
  layout->get_pixel_size(w, h);
  return h;
}

}  // namespace

const std::array<const char*, kCallStatsRows>& CallStatsOverlay::rowLabels() {
  static const std::array<const char*, kCallStatsRows> labels = {"Local MimeType:",
                                                                 "Local Resolution:",
                                                                 "Video Send:",
                                                                 "Audio Send:",
                                                                 "Local Address:",
                                                                 "Local Protocol:",
                                                                 "Local NetworkType:",
                                                                 "Remote MimeType:",
                                                                 "Remote Resolution:",
                                                                 "Video Receive:",
                                                                 "Audio Receive:",
                                                                 "Remote Protocol:",
                                                                 "Quality Limitation:",
                                                                 "Delay:",
                                                                 "P2P:"};
  return labels;
}

// The order must match rowLabels(), as only the index pairs a value with its label. Empty fields
// keep their separators: a sample without a selected pair shows ":0" as address and "/" as
// protocol.
std::array<std::string, kCallStatsRows> CallStatsOverlay::rowValues(const CallStatsView& v) {
  return {v.localMimeTypes,
          v.localResolution,
          oneDecimal(v.videoSendKbps) + "Kbps",
          oneDecimal(v.audioSendKbps) + "Kbps",
          v.localAddress + ":" + std::to_string(v.localPort),
          v.localProtocol + "/" + v.localCandidateType,
          v.localNetworkType,
          v.remoteMimeTypes,
          v.remoteResolution,
          oneDecimal(v.videoReceiveKbps) + "Kbps",
          oneDecimal(v.audioReceiveKbps) + "Kbps",
          v.remoteProtocol + "/" + v.remoteCandidateType,
          v.qualityLimitationReason,
          oneDecimal(v.jitterBufferDelay) + " ms",
          v.connectionKind};
}

CallStatsOverlay::CallStatsOverlay() {
  set_halign(Gtk::ALIGN_END);
  set_valign(Gtk::ALIGN_START);
  // The order matters from here on: the layouts copy these texts, measure() needs the layouts, and
  // showSample() needs both, so the subscription comes last.
  shown_.fill(kNoSampleYet);
  makeLayouts();
  measure();
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()));
  atk_object_set_role(accessible, ATK_ROLE_LABEL);
  updateAccessibleText();
  feed_ = CallStatsDeriver::instance().listen([this](const CallStatsView& v) { showSample(v); });
}

Pango::FontDescription CallStatsOverlay::font() {
  Pango::FontDescription font = get_pango_context()->get_font_description();
  // An absolute size is in device units and not in points, so the text stays 12 units high
  // whatever the font resolution; family and weight still come from the style.
  font.set_absolute_size(kFontSize * PANGO_SCALE);
  return font;
}

// Values are laid out from shown_, so the sample on show survives a change of font.
void CallStatsOverlay::makeLayouts() {
  font_ = font();
  for (int i = 0; i < kCallStatsRows; ++i) {
    labels_[i] = create_pango_layout(rowLabels()[i]);
    labels_[i]->set_font_description(font_);
    values_[i] = create_pango_layout(shown_[i]);
    values_[i]->set_font_description(font_);
  }
}

void CallStatsOverlay::measure() {
  rowHeight_ = 0;
  labelColumn_ = kLabelColumn;
  // Starts again from 0, so a narrower font can shrink the box; between font changes the width
  // only grows.
  valueWidth_ = 0;
  for (int i = 0; i < kCallStatsRows; ++i) {
    // All rows share the tallest height, which makes a row's top a plain multiplication.
    rowHeight_ = std::max({rowHeight_, pixelHeight(labels_[i]), pixelHeight(values_[i])});
    labelColumn_ = std::max(labelColumn_, pixelWidth(labels_[i]));
    valueWidth_ = std::max(valueWidth_, pixelWidth(values_[i]));
  }
}

Gtk::SizeRequestMode CallStatsOverlay::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_CONSTANT_SIZE;
}

void CallStatsOverlay::get_preferred_width_vfunc(int& minimum, int& natural) const {
  // With a value 200 wide and labels within 130 this is 20 + 130 + 8 + 200 = 358.
  minimum = natural = 2 * kPadding + labelColumn_ + kLabelGap + valueWidth_;
}

void CallStatsOverlay::get_preferred_height_vfunc(int& minimum, int& natural) const {
  // Rows 16 high give 20 + 15 * 16 = 260.
  minimum = natural = 2 * kPadding + kCallStatsRows * rowHeight_;
}

void CallStatsOverlay::on_style_updated() {
  Gtk::DrawingArea::on_style_updated();
  // Styles change for many reasons (the window losing focus among them); only another
  // font lays the rows out again.
  if (font() == font_) return;
  makeLayouts();
  measure();
  // The old picture holds text in the old font and must go even if the size stays the same.
  picture_.clear();
  queue_resize();
}

// Serves both the full paint and the update of a single row, so it leaves the context as it found
// it.
void CallStatsOverlay::paintRow(const Cairo::RefPtr<Cairo::Context>& cr, int row) {
  // The row's value part laid afresh on the ground, the text white over it.
  const int top = kPadding + row * rowHeight_;
  const int valueLeft = kPadding + labelColumn_ + kLabelGap;
  cr->save();
  // The clip runs from the value column to the right edge. Without it the paint below would wipe
  // the labels and the other rows.
  cr->rectangle(valueLeft, top, get_allocated_width() - valueLeft, rowHeight_);
  cr->clip();
  // SOURCE replaces the old pixels. Painting the 90 % ground with OVER would let the old text
  // shine through and raise the opacity to 99 %.
  cr->set_operator(Cairo::OPERATOR_SOURCE);
  ui::setSourceArgb(cr->cobj(), kBackground);
  cr->paint();
  cr->set_operator(Cairo::OPERATOR_OVER);
  ui::setSourceArgb(cr->cobj(), kText);
  // Centres the text in its row: 16 high in a row of 20 starts 2 lower.
  cr->move_to(valueLeft, top + (rowHeight_ - pixelHeight(values_[row])) / 2);
  values_[row]->show_in_cairo_context(cr);
  cr->restore();
}

bool CallStatsOverlay::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int scale = get_scale_factor();
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // The picture is kept in device pixels, so a new scale factor rebuilds it just as a new size
  // does: 358 by 260 at scale 2 needs 716 by 520.
  if (!picture_ || picture_->get_width() != width * scale ||
      picture_->get_height() != height * scale) {
    // The text laid over the ground once: a frame is one copy of the picture.
    picture_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width * scale, height * scale);
    // Lets the painting below, and the copy to the screen, use widget coordinates at any scale.
    cairo_surface_set_device_scale(picture_->cobj(), scale, scale);
    auto paint = Cairo::Context::create(picture_);
    paint->set_operator(Cairo::OPERATOR_SOURCE);
    ui::setSourceArgb(paint->cobj(), kBackground);
    paint->paint();
    paint->set_operator(Cairo::OPERATOR_OVER);
    ui::setSourceArgb(paint->cobj(), kText);
    for (int i = 0; i < kCallStatsRows; ++i) {
      const int top = kPadding + i * rowHeight_;
      // Labels end at a common right edge: one 90 wide in a column of 130 starts at 10 + 130 - 90
      // = 50.
      paint->move_to(kPadding + labelColumn_ - pixelWidth(labels_[i]),
                     top + (rowHeight_ - pixelHeight(labels_[i])) / 2);
      labels_[i]->show_in_cairo_context(paint);
      paintRow(paint, i);
    }
  }
  cr->set_source(picture_, 0, 0);
  cr->paint();
  return true;
}

void CallStatsOverlay::updateAccessibleText() {
  std::string text;
  for (int i = 0; i < kCallStatsRows; ++i) {
    if (i) text += '\n';
    text += rowLabels()[i];
    text += ' ';
    text += shown_[i];
  }
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(gobj())), text.c_str());
}

// Works in two passes. The first takes over the changed texts and learns whether the box must
// grow; only then is it known whether painting into the present picture is worthwhile.
void CallStatsOverlay::showSample(const CallStatsView& view) {
  auto texts = rowValues(view);
  std::array<bool, kCallStatsRows> changed{};
  bool any = false, wider = false;
  for (int i = 0; i < kCallStatsRows; ++i) {
    if (texts[i] == shown_[i]) continue;
    shown_[i] = std::move(texts[i]);
    values_[i]->set_text(shown_[i]);
    changed[i] = any = true;
    const int width = pixelWidth(values_[i]);
    // A value that got narrower asks for no new size, so the box does not jitter from sample to
    // sample.
    if (width > valueWidth_) {
      valueWidth_ = width;
      wider = true;
    }
  }
  if (!any) return;
  // Stands before the early returns below, because the accessible name must follow the texts
  // whichever way they get painted.
  updateAccessibleText();
  if (wider) {
    // A new size: the box is laid out and painted afresh.
    picture_.clear();
    queue_resize();
    return;
  }
  if (!picture_) return;  // not painted yet: the first frame paints every row
  auto paint = Cairo::Context::create(picture_);
  const int valueLeft = kPadding + labelColumn_ + kLabelGap;
  const int valueWidth = get_allocated_width() - valueLeft;
  for (int i = 0; i < kCallStatsRows; ++i) {
    if (!changed[i]) continue;
    const int top = kPadding + i * rowHeight_;
    paintRow(paint, i);
    // Covers the same rectangle that paintRow() clears, so the next frame copies every pixel that
    // changed.
    queue_draw_area(valueLeft, top, valueWidth, rowHeight_);
  }
}

}  // namespace calls
